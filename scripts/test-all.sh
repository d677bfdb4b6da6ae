#!/usr/bin/env bash
# The one command that sets up a fresh Debian 12 machine and runs every test:
#   native build + unit, integration and benchmark smoke tests; the unit tests again under
#   ASan/UBSan; the Windows cross build with its tests under wine64 (and the GUI under Xvfb);
#   the fuzz targets for a bounded time; tarvelctl on a real USB serial driver in a QEMU guest;
#   the web page (WebAssembly) in headless chromium; and the README's run command headless
#   (--tour), so that the first command a newcomer types is tested too.
# Set TARVEL_SKIP_DEPS=1 to skip the package installation on a machine that already has them.
#
# The stages run side by side as far as they are independent: a stage's build waits for the builds
# it needs (the cross builds need the linux build's tarvel-sim), at most TARVEL_TEST_BUILDS builds
# run at once (default: one below 8 cores, where each build takes every core and the tests of
# earlier stages fill the waits; a quarter of the cores above), and the tests of one stage run
# beside the builds and tests of others.
# Every phase has a time limit, and the whole run a deadline (TARVEL_TEST_DEADLINE_MINUTES,
# default 85), so that a hang cannot eat a CI job's time: what is still running then is stopped and
# reported. Each stage's output goes to build/test-logs/STAGE.log; this terminal gets one line per
# phase, CTest's summary of each stage, the tail of the log of each stage that failed, and the
# totals.
#
#   test-all.sh                  every stage
#   test-all.sh STAGE...         only these stages, and the builds they need (e.g. "linux vm")
#   test-all.sh --list           the stages, what each needs, its time limits
#
# Adding a stage: write its phases as functions below (a build phase is optional) and add one
# add_stage line to the table at the end; docs/tests.md says more. A new test mostly belongs in a
# CTest preset instead, with a label: it then runs in that preset's stage without any change here.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
# shellcheck source=step-env.sh
source "$root/scripts/step-env.sh"

logs="$root/build/test-logs"

# ---- the phases: each runs in a process of its own, its output in the stage's log ----

preset_build() {
  tarvel_build_lock "$root" "$1" bash -c 'cmake --preset "$1" && cmake --build --preset "$1"' - "$1"
}

preset_test() {
  ctest --preset "$1"
}

# The web page's test tools: playwright-core from npm (the browser is Debian's chromium), then the
# WebAssembly build.
wasm_build() {
  tarvel_npm_ci "$root" && preset_build wasm
}

# tarvelctl on a real USB serial driver: a QEMU guest with QEMU's FTDI adapters, wired to paced
# simulators here. Its own packages (QEMU, a kernel) are installed before the stages start.
vm_test() {
  bash tests/vm/run-vm-tests.sh </dev/null
}

# The run command as the README gives it, on a display of its own; the packages are in already.
run_command_test() {
  TARVEL_SKIP_DEPS=1 bash scripts/run-tarvel.sh --tour </dev/null
}

# Debian's prometheus scraping tarvelctl exporter over three simulators running bus scenarios,
# checked through its HTTP API (tests/prometheus); its files in build/prometheus-stage.
prometheus_test() {
  /usr/bin/python3 tests/prometheus/prometheus_stage.py build/linux build/prometheus-stage </dev/null
}

# ---- the table of stages ----

stages=()
declare -A stage_needs stage_build stage_build_minutes stage_test stage_test_minutes stage_turn

# add_stage NAME NEEDS BUILD BUILD_MINUTES TEST TEST_MINUTES [TURN]
#   NEEDS: the phases that must have passed first, as STAGE:build or STAGE:test ("" for none), or
#   with a "?" (STAGE:test?) that must only have ended, however; the stage's first phase waits for
#   them. BUILD: the command of the build phase, "-" for none. TEST: the command of the test
#   phase. The minutes are each phase's time limit. TURN "turn": the test phase takes a build's
#   turn, so that no build runs beside it (tests whose timing needs the cores). Waiting phases get
#   their turn in the order of the table.
add_stage() {
  stages+=("$1")
  stage_needs[$1]=$2
  stage_build[$1]=$3
  stage_build_minutes[$1]=$4
  stage_test[$1]=$5
  stage_test_minutes[$1]=$6
  stage_turn[$1]=${7:-}
}

#         stage         needs        build               min  test                min
add_stage linux         ""           "preset_build linux" 40  "preset_test linux"  30
# The guest's CPU is emulated, and its unplug check counts milliseconds: no build beside it.
add_stage vm            linux:build  -                    0   "vm_test"            20  turn
add_stage mingw         linux:build  "preset_build mingw" 40  "preset_test mingw"  45
add_stage wasm          linux:build  "wasm_build"         40  "preset_test wasm"   30
# After the mingw tests, whatever their outcome: their fresh-machine test runs the same command,
# with the same logs and screenshots.
add_stage run-command   "mingw:build mingw:test?" -       0   "run_command_test"   15
add_stage prometheus    linux:build  -                    0   "prometheus_test"    5
add_stage asan          ""           "preset_build asan"  40  "preset_test asan"   30
add_stage fuzz          ""           "preset_build fuzz"  30  "preset_test fuzz"   30

# A need that names no phase of the table would be taken as met: refuse it.
for name in "${stages[@]}"; do
  for need in ${stage_needs[$name]}; do
    need=${need%\?}
    case "${need##*:}" in
      build) [ "${stage_build[${need%:*}]:--}" != - ] ;;
      test) [ -n "${stage_test[${need%:*}]:-}" ] ;;
      *) false ;;
    esac || { echo "test-all.sh: stage $name needs $need, which is no phase" >&2; exit 2; }
  done
done

# ---- running one phase (the script runs itself for each) ----

if [ "${1:-}" = --phase ]; then
  # --phase COMMAND...: one phase, in a process group of its own (timeout's), output already
  # redirected to the stage's log.
  shift
  eval "$*"
  exit
fi

# ---- the scheduler ----

usage() {
  echo "usage: test-all.sh [--list | STAGE...]; stages: ${stages[*]}" >&2
  exit 2
}

list_stages() {
  local name
  for name in "${stages[@]}"; do
    printf '%-12s needs %-24s build %-20s %3s min, test %-18s %3s min %s\n' "$name" \
      "${stage_needs[$name]:-nothing}" "${stage_build[$name]}" "${stage_build_minutes[$name]}" \
      "${stage_test[$name]}" "${stage_test_minutes[$name]}" "${stage_turn[$name]:+(takes a build turn)}"
  done
}

# The stages asked for, and the stages whose builds they need.
declare -A wanted
want() {
  local need
  wanted[$1]=1
  for need in ${stage_needs[$1]}; do
    # Only what must pass is needed; a stage waited for ("?") runs only when asked for.
    [[ $need == *\? ]] || [ -n "${wanted[${need%%:*}]:-}" ] || want "${need%%:*}"
  done
}
if [ "${1:-}" = --list ]; then
  list_stages
  exit 0
elif [ $# -eq 0 ]; then
  for name in "${stages[@]}"; do wanted[$name]=1; done
else
  for name in "$@"; do
    [ -n "${stage_test[$name]:-}" ] || usage
    want "$name"
  done
fi

tarvel_install_packages "$root"
# The VM stage's packages too, before any stage starts: installing them beside the linux tests
# would meet the Debian package test's dpkg -i at dpkg's lock.
if [ -n "${wanted[vm]:-}" ]; then
  tarvel_install_packages "$root" --vm
fi

rm -rf "$logs"
mkdir -p "$logs"
started=$(tarvel_clock_ms)
deadline_minutes=${TARVEL_TEST_DEADLINE_MINUTES:-85}
deadline=$((started + deadline_minutes * 60000))
cores=$(nproc)
max_builds=${TARVEL_TEST_BUILDS:-$((cores >= 8 ? cores / 4 : 1))}

declare -A state     # NAME:build or NAME:test -> pending, running, passed, failed, not run
declare -A phase_of  # pid -> NAME:PHASE
declare -A phase_started
phases=()
for name in "${stages[@]}"; do
  [ -n "${wanted[$name]:-}" ] || continue
  if [ "${stage_build[$name]}" != - ]; then
    phases+=("$name:build")
  fi
  phases+=("$name:test")
done
for phase in "${phases[@]}"; do state[$phase]=pending; done

log_of() { echo "$logs/${1// /-}.log"; }
elapsed() {
  local seconds=$((($(tarvel_clock_ms) - $1) / 1000))
  printf '%d min %02d s' $((seconds / 60)) $((seconds % 60))
}

# What PHASE waits for: its stage's needs (for the first phase), its own build (for the test).
phase_needs() {
  local name=${1%:*} kind=${1##*:}
  if [ "$kind" = test ] && [ "${stage_build[$name]}" != - ]; then
    echo "$name:build"
  else
    echo "${stage_needs[$name]}"
  fi
}

# The phases running that hold a build's turn: builds, and tests that take one.
takes_turn() {
  [ "${1##*:}" = build ] || [ "${stage_turn[${1%:*}]}" = turn ]
}
running_builds() {
  local phase count=0
  for phase in "${phase_of[@]}"; do
    if takes_turn "$phase"; then count=$((count + 1)); fi
  done
  echo "$count"
}

launch() {
  local phase=$1 name=${1%:*} kind=${1##*:} minutes limit left log
  if [ "$kind" = build ]; then
    minutes=${stage_build_minutes[$name]}
    command=${stage_build[$name]}
  else
    minutes=${stage_test_minutes[$name]}
    command=${stage_test[$name]}
  fi
  left=$(((deadline - $(tarvel_clock_ms)) / 1000))
  limit=$((minutes * 60 < left ? minutes * 60 : left))
  if [ "$limit" -le 0 ]; then
    state[$phase]="not run"
    echo "==== $name: $kind not run: the run's deadline ($deadline_minutes min) has passed"
    return
  fi
  log=$(log_of "$name")
  echo "==== $name: $kind ($command, at most $((limit / 60)) min $((limit % 60)) s) at $(elapsed "$started")"
  echo "---- $kind: $command ($(date -u +%T))" >>"$log"
  timeout --kill-after=30 "$limit" bash "$root/scripts/test-all.sh" --phase "$command" \
    </dev/null >>"$log" 2>&1 &
  phase_of[$!]=$phase
  phase_started[$phase]=$(tarvel_clock_ms)
  state[$phase]=running
}

# Starts every pending phase whose needs have passed; marks those whose needs failed.
schedule() {
  local phase need ready
  for phase in "${phases[@]}"; do
    [ "${state[$phase]}" = pending ] || continue
    ready=1
    for need in $(phase_needs "$phase"); do
      if [[ $need == *\? ]]; then
        case "${state[${need%\?}]:-passed}" in
          pending | running) ready=0 ;;
        esac
        continue
      fi
      case "${state[$need]:-passed}" in
        passed) ;;
        failed | "not run")
          state[$phase]="not run"
          echo "==== ${phase%:*}: ${phase##*:} not run: $need did not pass"
          ready=0
          break
          ;;
        *) ready=0 ;;
      esac
    done
    if [ "$ready" = 0 ] || [ "${state[$phase]}" != pending ]; then continue; fi
    if takes_turn "$phase" && [ "$(running_builds)" -ge "$max_builds" ]; then
      continue
    fi
    launch "$phase"
  done
}

stop_all() {
  local pid
  for pid in "${!phase_of[@]}"; do
    kill -TERM "$pid" 2>/dev/null || true
  done
  wait
  echo "test-all: interrupted" >&2
  exit 130
}
trap stop_all INT TERM

tests_run=0
tests_failed=0
tests_skipped=0
# CTest's own summary lines ("NN% tests passed, F tests failed out of T") of a stage's log: shown
# here, and counted into the totals.
count_tests() {
  local log=$1 line summary='tests passed, ([0-9]+) tests? failed out of ([0-9]+)'
  while IFS= read -r line; do
    # (not the log's own "---- test: COMMAND" lines)
    [[ $line != "---- "* && $line =~ $summary ]] || continue
    echo "     $line"
    tests_failed=$((tests_failed + BASH_REMATCH[1]))
    tests_run=$((tests_run + BASH_REMATCH[2]))
  done <"$log"
  # Skipped tests count as passed in CTest's summary; say how many there were.
  tests_skipped=$((tests_skipped + $(grep -v '^---- ' "$log" | grep -c '(Skipped)' || true)))
}

while :; do
  schedule
  [ ${#phase_of[@]} -gt 0 ] || break
  status=0
  wait -n -p done_pid "${!phase_of[@]}" || status=$?
  phase=${phase_of[$done_pid]}
  unset "phase_of[$done_pid]"
  name=${phase%:*}
  kind=${phase##*:}
  took=$(elapsed "${phase_started[$phase]}")
  if [ "$status" -eq 0 ]; then
    state[$phase]=passed
    echo "==== $name: $kind passed in $took"
  else
    state[$phase]=failed
    if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
      echo "==== $name: $kind FAILED: timed out after $took"
    else
      echo "==== $name: $kind FAILED (exit status $status) after $took"
    fi
  fi
  if [ "$kind" = test ]; then
    count_tests "$(log_of "$name")"
  fi
done

passed=0
failed=0
failed_stages=()
for name in "${stages[@]}"; do
  [ -n "${wanted[$name]:-}" ] || continue
  result=passed
  for phase in "$name:build" "$name:test"; do
    case "${state[$phase]:-passed}" in
      passed) ;;
      *) result=failed ;;
    esac
  done
  if [ "$result" = passed ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    failed_stages+=("$name")
  fi
done

for name in "${failed_stages[@]}"; do
  log=$(log_of "$name")
  {
    echo "==== FAILED: $name (build: ${state[$name:build]:-none}, test: ${state[$name:test]})"
    if [ -s "$log" ]; then
      echo "     the last lines of $log:"
      tail -n "${TARVEL_TEST_TAIL_LINES:-60}" "$log" | sed 's/^/  | /'
    fi
  }
done

echo "total time $(elapsed "$started")"
echo "stages: $passed passed, $failed failed;" \
  "tests: $((tests_run - tests_failed - tests_skipped)) passed, $tests_failed failed," \
  "$tests_skipped skipped"
[ "$failed" -eq 0 ]
