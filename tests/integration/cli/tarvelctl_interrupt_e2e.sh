#!/usr/bin/env bash
# Ctrl-C in the middle of an exchange, against tarvel-sim over a pseudo-terminal: every command
# ends in the receive window it came in (no further send of the request), with exit status 130,
# and a write that may have landed says so and how to look, without another exchange.
#   tarvelctl_interrupt_e2e.sh TARVELCTL TARVEL_SIM
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=sim_session.sh
source "$here/sim_session.sh"
sim_session "$1" "$2"

sim_start

# Whether the simulator has received TARGET requests, or process PID has ended (no more will come).
requests_or_end() {
  { sim_request_count && [ "$SIM_REQUEST_COUNT" -ge "$1" ]; } || ! kill -0 "$2" 2>/dev/null
}

# Runs tarvelctl ARGS in the background, sends it SIGINT as soon as the simulator has received
# WAIT_FOR more requests (the last of them is out, and tarvelctl waits for its reply), and sets
# RC, OUT, ERR and REQUESTS (the requests the simulator received since its reset, one per line).
interrupt_ctl() {
  local wait_for=$1
  shift
  sim_request_count || report fail "control channel: no request count"
  local target=$((SIM_REQUEST_COUNT + wait_for))
  # Job control gives the background job SIGINT as a terminal's Ctrl-C would (a script's
  # background jobs otherwise start with it ignored).
  set -m
  "${TARVELCTL[@]}" "$@" </dev/null >"$SIM_DIR/int.out" 2>"$SIM_DIR/int.err" &
  local pid=$!
  set +m
  wait_until 60 "$* sending its request $wait_for" requests_or_end "$target" "$pid"
  kill -INT "$pid"
  wait "$pid"
  RC=$?
  OUT=$(cat "$SIM_DIR/int.out")
  ERR=$(cat "$SIM_DIR/int.err")
  REQUESTS=$(sim_requests)
}

# The request codes, first two hex digits of each payload, on one line; a request sent again (a
# retry) once.
codes() { cut -c1-2 <<<"$REQUESTS" | uniq | tr '\n' ' '; }
# How often the request went out. Without the stop, three times (600 ms); with it, once, or twice
# where this machine took longer than the rest of the window to deliver SIGINT.
sends() { grep -c . <<<"$REQUESTS"; }
expect_fewer_than_three_sends() {
  if [ "$(sends)" -lt 3 ]; then report ok; else
    report fail "$1: the request went out $(sends) times: the stop did not end the exchange"
  fi
}

# --- reads: a silent repeater, each command interrupted in its first window ---------------------
# name | request code | arguments
while IFS='|' read -r name code args; do
  sim_ctl reset >/dev/null
  sim_ctl fault set silent >/dev/null
  # shellcheck disable=SC2086
  interrupt_ctl 1 -p "$PORT" $args
  expect_rc "$name interrupted" 130
  expect_eq "$name: only its request" "$(codes)" "$code "
  expect_fewer_than_three_sends "$name"
  expect_eq "$name message" "$ERR" "tarvelctl: interrupted"
done <<'TABLE'
version|01|version
status|03|status
config|05|config
config export|05|config export -
TABLE

# With --json the document says so too.
sim_ctl reset >/dev/null
sim_ctl fault set silent >/dev/null
interrupt_ctl 1 -p "$PORT" --json version
expect_rc "version --json interrupted" 130
expect_contains "version --json document" "$OUT" '"error": "interrupted", "exit_status": 130'

# A watch that Ctrl-C ends is a watch that ended: exit status 0, as between two reads.
sim_ctl reset >/dev/null
sim_ctl fault set silent >/dev/null
interrupt_ctl 1 -p "$PORT" status --watch 1
expect_rc "status --watch interrupted in a read" 0
# Its first request reads the configuration (for the listen modes of its words).
expect_eq "status --watch: only its request" "$(codes)" "05 "
expect_fewer_than_three_sends "status --watch"

# --- writes: nothing sent yet, the write under way, the read-back under way ----------------------
# The read that comes first, interrupted: nothing was written.
sim_ctl reset >/dev/null
sim_ctl fault set silent >/dev/null
interrupt_ctl 1 -p "$PORT" config set 2=1M@75
expect_rc "config set interrupted in its read" 130
expect_eq "config set read: nothing after the read" "$(codes)" "05 "
expect_fewer_than_three_sends "config set read"
expect_eq "config set read message" "$ERR" "tarvelctl: interrupted; nothing was written"

# The write silent (the simulator stores it but does not answer): it may have landed, and the
# command says so and how to look, with no read-back sent after the stop.
sim_ctl reset >/dev/null
sim_ctl fault set silent code=06 >/dev/null
interrupt_ctl 2 -p "$PORT" config set 2=1M@75
expect_rc "config set interrupted in its write" 130
expect_eq "config set write: no exchange after the stop" "$(codes)" "05 06 "
expect_eq "config set write message" "$ERR" \
  "tarvelctl: interrupted while the configuration was being written: the repeater may hold the new one or the old one; run tarvelctl -p $PORT config to see what it holds"
sim_ctl fault clear all >/dev/null
run_ctl -p "$PORT" config
expect_contains "config shows what the interrupted write left" "$OUT" "   2    1000    75"

# The same for config default, which writes through the same Save (from a slot not at its
# default, so that there is something to write).
sim_ctl reset >/dev/null
run_ctl -p "$PORT" config set 3=500@75
sim_ctl fault set silent code=06 >/dev/null
interrupt_ctl 2 -p "$PORT" config default
expect_rc "config default interrupted in its write" 130
expect_contains "config default write message" "$ERR" "may hold the new one or the old one"

# --- update: Ctrl-C while the start of the update waits for its answer ------------------------
sim_ctl reset >/dev/null
sim_ctl fault set silent code=11 >/dev/null
interrupt_ctl 2 -p "$PORT" update --yes
expect_rc "update interrupted at its start" 130
expect_eq "update start: no exchange after the stop" "$(codes)" "01 11 "
expect_contains "update start message" "$ERR" "The update was interrupted at block 1 of 27"

finish
