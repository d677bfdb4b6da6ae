#!/usr/bin/env bash
# The one command that sets up a fresh Debian 12 machine and runs every test:
#   native build + unit, integration and benchmark smoke tests; the unit tests again under
#   ASan/UBSan; the Windows cross build with its tests under wine64 (and the GUI under Xvfb);
#   the fuzz target for a bounded time.
# Set TARVEL_SKIP_DEPS=1 to skip the package installation on a machine that already has them.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

if [ "${TARVEL_SKIP_DEPS:-0}" != 1 ]; then
  scripts/install-deps.sh
fi

passed=0
failed=0
run_stage() {
  local preset="$1"
  echo "==== $preset: configure, build, test"
  if cmake --preset "$preset" && cmake --build --preset "$preset" && ctest --preset "$preset"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "==== $preset: FAILED" >&2
  fi
}

run_stage linux
run_stage asan
run_stage mingw
run_stage fuzz

echo "stages: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
