# Sourced by the end-to-end scripts of tarvelctl (native and under wine): one tarvel-sim with its
# control channel, a way to run tarvelctl and capture everything it says, and checks that count
# failures instead of stopping at the first.
#
#   sim_session TARVELCTL TARVEL_SIM
#                         the native scripts' opening: the programs from their first two arguments,
#                         the simulator stopped on exit (a script with more to end traps itself)
#   sim_start ARGS...     start tarvel-sim (path in TARVEL_SIM); sets SIM_PTY, SIM_CONTROL and PORT
#   sim_follow_line       after a hang-up: PORT and SIM_PTY become the simulator's new line
#   sim_ctl CMD...        one control command with a one-line answer; prints the answer
#   sim_ctl_lines CMD...  one control command with a multi-line answer; prints its lines
#   sim_request_count     sets SIM_REQUEST_COUNT: the requests received since the last reset
#   wait_until SECONDS WHAT COMMAND...   runs COMMAND until it succeeds; a failed check after SECONDS
#   sim_stop              end the simulator (call it from an EXIT trap)
#   run_ctl ARGS...       run "${TARVELCTL[@]}" ARGS; sets RC, OUT and ERR (stdin from STDIN_TEXT)
#   expect_eq NAME ACTUAL EXPECTED / expect_contains NAME TEXT PART / expect_rc NAME EXPECTED
#   finish                print the summary; exit status 1 when any check failed
#   DEFAULT_SLOT, DEFAULT_SLOTS  one slot and all six as the simulator starts (and config default
#                         writes them), in the control channel's hex

SIM_PID=
SIM_FD=
SIM_DIR=$(mktemp -d /tmp/tarvelctl-e2e.XXXXXX)
FAILURES=0
CHECKS=0
DEFAULT_SLOT=0F030302
DEFAULT_SLOTS=$DEFAULT_SLOT$DEFAULT_SLOT$DEFAULT_SLOT$DEFAULT_SLOT$DEFAULT_SLOT$DEFAULT_SLOT

# shellcheck source=../../../scripts/session-env.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/session-env.sh"

sim_session() {
  TARVELCTL=("$1")
  TARVEL_SIM=$2
  trap sim_stop EXIT
}

sim_start() {
  tarvel_start_sim "$TARVEL_SIM" "$SIM_DIR/sim" "$@" || exit 1
  SIM_PID=$TARVEL_SIM_PID
  SIM_PTY=$TARVEL_SIM_PTY
  SIM_CONTROL=$TARVEL_SIM_CONTROL
  PORT=$SIM_PTY
  exec {SIM_FD}<>"/dev/tcp/127.0.0.1/$SIM_CONTROL"
}

sim_stop() {
  if [ -n "$SIM_FD" ]; then
    exec {SIM_FD}>&-
    SIM_FD=
  fi
  if [ -n "$SIM_PID" ]; then
    kill "$SIM_PID" 2>/dev/null || true
    wait "$SIM_PID" 2>/dev/null || true
    SIM_PID=
  fi
  rm -rf "$SIM_DIR"
}

sim_read_line() {
  local line
  if ! IFS= read -r -t 10 line <&"$SIM_FD"; then
    echo "control channel: no answer" >&2
    return 1
  fi
  printf '%s\n' "${line%$'\r'}"
}

sim_ctl() {
  printf '%s\n' "$*" >&"$SIM_FD"
  sim_read_line
}

sim_ctl_lines() {
  printf '%s\n' "$*" >&"$SIM_FD"
  local first count i
  first=$(sim_read_line) || return 1
  count=${first#ok }
  for ((i = 0; i < count; i++)); do
    sim_read_line
  done
  sim_read_line >/dev/null  # "end"
}

sim_follow_line() {
  local answer
  answer=$(sim_ctl line) || return 1
  SIM_PTY=${answer#ok }
  PORT=$SIM_PTY
}

# The request payloads since the last reset, one per line, upper-case hex.
sim_requests() {
  sim_ctl_lines requests | tr 'a-f' 'A-F'
}

# Counted in this shell (no subprocess), so that a loop can ask often.
sim_request_count() {
  printf 'requests\n' >&"$SIM_FD"
  local first line i
  IFS= read -r -t 10 first <&"$SIM_FD" || return 1
  first=${first%$'\r'}
  [[ $first =~ ^ok\ ([0-9]+)$ ]] || return 1
  SIM_REQUEST_COUNT=${BASH_REMATCH[1]}
  for ((i = 0; i <= SIM_REQUEST_COUNT; i++)); do  # the requests, then "end"
    IFS= read -r -t 10 line <&"$SIM_FD" || return 1
  done
}

# A pause of SECONDS with no subprocess: a read that times out on a FIFO nobody writes.
NAP_FD=
nap() {
  if [ -z "$NAP_FD" ]; then
    mkfifo "$SIM_DIR/nap" && exec {NAP_FD}<>"$SIM_DIR/nap"
  fi
  read -r -t "$1" -u "$NAP_FD" _ || true
}

# Waits for an event instead of a fixed time: COMMAND is tried every 10 ms, and SECONDS is a bound
# that only a run that would hang reaches (it then counts as a failed check naming WHAT).
wait_until() {
  local seconds=$1 what=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      report fail "$what: not within $seconds s"
      return 1
    fi
    nap 0.01
  done
}

run_ctl() {
  local err_file="$SIM_DIR/ctl.err"
  OUT=$(printf '%s' "${STDIN_TEXT:-}" | "${TARVELCTL[@]}" "$@" 2>"$err_file")
  RC=$?
  ERR=$(cat "$err_file")
  # Windows programs end their lines with CR LF.
  OUT=${OUT//$'\r'/}
  ERR=${ERR//$'\r'/}
}

report() {
  CHECKS=$((CHECKS + 1))
  if [ "$1" = ok ]; then
    return
  fi
  FAILURES=$((FAILURES + 1))
  shift
  printf 'FAIL %s\n' "$@" >&2
}

expect_eq() {
  if [ "$2" = "$3" ]; then report ok; else
    report fail "$1" "  expected: $3" "  actual:   $2" "  stderr:   ${ERR-}"
  fi
}

expect_contains() {
  if [[ "$2" == *"$3"* ]]; then report ok; else
    report fail "$1" "  expected to contain: $3" "  actual: $2"
  fi
}

expect_not_contains() {
  if [[ "$2" != *"$3"* ]]; then report ok; else
    report fail "$1" "  expected not to contain: $3" "  actual: $2"
  fi
}

expect_rc() {
  expect_eq "$1 (exit status)" "$RC" "$2"
}

finish() {
  echo "$CHECKS checks, $FAILURES failed"
  [ "$FAILURES" -eq 0 ]
}
