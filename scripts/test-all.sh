#!/usr/bin/env bash
# The one command that sets up a fresh Debian 12 machine and runs every test:
#   native build + unit, integration and benchmark smoke tests; the unit tests again under
#   ASan/UBSan; the Windows cross build with its tests under wine64 (and the GUI under Xvfb);
#   the fuzz target for a bounded time; the web page (WebAssembly) in headless chromium; and the
#   README's run command headless (--tour), so that the first command a newcomer types is tested
#   too.
# Set TARVEL_SKIP_DEPS=1 to skip the package installation on a machine that already has them.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
# shellcheck source=step-env.sh
source "$root/scripts/step-env.sh"

tarvel_install_packages "$root"

passed=0
failed=0
tests_run=0
tests_failed=0
tests_skipped=0
log=$(mktemp "${TMPDIR:-/tmp}/tarvel-ctest.XXXXXX")
trap 'rm -f "$log"' EXIT

# Each stage passes or fails as a whole; the next stages still run after a failure.
stage_result() {
  if [ "$2" -eq 0 ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "==== $1: FAILED" >&2
  fi
}

preset_stage() {
  local preset="$1" counts status=0
  echo "==== $preset: configure, build, test"
  cmake --preset "$preset" && cmake --build --preset "$preset" &&
    ctest --preset "$preset" 2>&1 | tee "$log" || status=$?
  stage_result "$preset" "$status"
  # CTest's own summary: "NN% tests passed, F tests failed out of T".
  counts=$(sed -n 's/.*tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\).*/\1 \2/p' "$log" | tail -n 1)
  if [ -n "$counts" ]; then
    tests_failed=$((tests_failed + ${counts% *}))
    tests_run=$((tests_run + ${counts#* }))
  fi
  # Skipped tests count as passed in CTest's summary; say how many there were.
  tests_skipped=$((tests_skipped + $(grep -c '(Skipped)' "$log" || true)))
  : >"$log"
}

# The run command as the README gives it, on a display of its own; the packages are in already.
run_command_stage() {
  local status=0
  echo "==== run command: scripts/run-tarvel.sh --tour"
  TARVEL_SKIP_DEPS=1 bash scripts/run-tarvel.sh --tour </dev/null || status=$?
  stage_result "run command" "$status"
}

# The web page: playwright-core from npm (the browser is Debian's chromium), then the WebAssembly
# build and its tests in headless chromium against tarvel-sim from the linux stage.
web_stage() {
  if tarvel_npm_ci "$root"; then
    preset_stage wasm
  else
    stage_result "wasm: npm ci" 1
  fi
}

preset_stage linux
web_stage
preset_stage asan
preset_stage mingw
run_command_stage
preset_stage fuzz

echo "stages: $passed passed, $failed failed;" \
  "tests: $((tests_run - tests_failed - tests_skipped)) passed, $tests_failed failed," \
  "$tests_skipped skipped"
[ "$failed" -eq 0 ]
