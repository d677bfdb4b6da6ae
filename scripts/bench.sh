#!/usr/bin/env bash
# Runs every benchmark in full (CTest runs them only briefly, so that they cannot rot):
#   bash scripts/bench.sh [BENCHMARK_FILTER_REGEX]
# Builds the native preset first, then prints Google Benchmark's table for each program.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
cmake --preset linux >/dev/null
cmake --build --preset linux
# CTest knows every benchmark (label "bench") and its command: run each without the brief-run flag.
ctest --test-dir build/linux -L bench --show-only=json-v1 >build/linux/bench-list.json
python3 - "${1:-.}" <<'PY'
import json, subprocess, sys
status = 0
for test in json.load(open("build/linux/bench-list.json"))["tests"]:
    if test["name"] == "exporter_bench":
        continue  # no Google Benchmark program: below, in full
    command = [a for a in test["command"] if not a.startswith("--benchmark_min_time")]
    print("====", test["name"], flush=True)
    status |= subprocess.run(command + ["--benchmark_filter=" + sys.argv[1]]).returncode
sys.exit(1 if status else 0)
PY
# tarvelctl exporter with 64 paced simulators: CPU, memory, a scrape of 64 against one.
if [ -z "${1:-}" ] || [[ exporter =~ $1 ]]; then
  echo "==== exporter_bench"
  /usr/bin/python3 bench/exporter/exporter_bench.py build/linux --repeaters 64 --scrapes 20
fi
