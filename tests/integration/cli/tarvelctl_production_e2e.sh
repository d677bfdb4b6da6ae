#!/usr/bin/env bash
# tarvelctl on a production line against several tarvel-sim instances at once: several ports in
# one run, configuration files copied from one repeater to another, counters watched over time,
# the wire trace, the version check after an update, and port filters.
#   tarvelctl_production_e2e.sh TARVELCTL TARVEL_SIM
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=sim_session.sh
source "$here/sim_session.sh"
sim_session "$1" "$2"
# Prefixes are padded to the longest port name of the run ("/dev/pts/9:  ", "/dev/pts/10: "): the
# checks below name a port's lines by "NAME: ", so RAW_OUT and RAW_ERR keep what was printed and
# OUT and ERR have the padding squeezed out.
eval "original_$(declare -f run_ctl)"
run_ctl() {
  original_run_ctl "$@"
  RAW_OUT=$OUT
  RAW_ERR=$ERR
  OUT=$(sed -E 's/^([^ ]+:) +/\1 /' <<<"$OUT")
  ERR=$(sed -E 's/^([^ ]+:) +/\1 /' <<<"$ERR")
}

# Further simulators beside the one of sim_session.sh: PTYS[i], CONTROL_FDS[i].
EXTRA_PIDS=()
PTYS=()
CONTROL_FDS=()
extra_sim() {
  local fd
  tarvel_start_sim "$TARVEL_SIM" "$SIM_DIR/extra${#PTYS[@]}" "$@" || exit 1
  EXTRA_PIDS+=("$TARVEL_SIM_PID")
  PTYS+=("$TARVEL_SIM_PTY")
  exec {fd}<>"/dev/tcp/127.0.0.1/$TARVEL_SIM_CONTROL"
  CONTROL_FDS+=("$fd")
}
# extra_ctl I CMD...: one control command to extra simulator I; prints its one-line answer.
extra_ctl() {
  local fd=${CONTROL_FDS[$1]} line
  shift
  printf '%s\n' "$*" >&"$fd"
  IFS= read -r -t 10 line <&"$fd"
  printf '%s\n' "${line%$'\r'}"
}
stop_all() {
  local pid
  for pid in "${EXTRA_PIDS[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  sim_stop
}
trap stop_all EXIT

sim_start
extra_sim
extra_sim
A=$SIM_PTY
B=${PTYS[0]}
C=${PTYS[1]}

# --- several ports in one run ---------------------------------------------------------------
sim_ctl version 1.3 >/dev/null
extra_ctl 0 version 2.7 >/dev/null
extra_ctl 1 fault set silent >/dev/null
run_ctl -p "$A" -p "$B" -p "$C" version
expect_rc "three ports, one silent: the worst status" 1
expect_contains "port A's line" "$OUT" "$A: Version 1.3"
expect_contains "port B's line" "$OUT" "$B: Version 2.7"
expect_not_contains "silent port has no result" "$OUT" "$C: Version"
expect_contains "silent port's error, prefixed" "$ERR" "$C: tarvelctl: Communication failure"

# Names of different lengths: the prefixes are padded to one width, so the columns line up.
ln -s "$B" "$SIM_DIR/repeater-with-a-long-name"
run_ctl -p "$A" -p "$SIM_DIR/repeater-with-a-long-name" version
expect_rc "two names of different lengths" 0
expect_eq "prefixes of one width" "$(awk '{ print index($0, "Version") }' <<<"$RAW_OUT" | sort -u | wc -l)" 1
expect_contains "the short name padded" "$RAW_OUT" \
  "$A:$(printf '%*s' $((${#SIM_DIR} + 26 - ${#A})) '') Version 1.3"
run_ctl -p "$A" -p "$B" -p "$C" -p "$SIM_DIR/no-such-port" --json version
expect_rc "json: the worst status is the open failure" 3
expect_eq "json: one document, one result per port in the order given" "$OUT" \
  "{\"ports\": [{\"port\": \"$A\", \"exit_status\": 0, \"result\": {\"port\": \"$A\", \"major\": 1, \"minor\": 3, \"text\": \"Version 1.3\"}}, {\"port\": \"$B\", \"exit_status\": 0, \"result\": {\"port\": \"$B\", \"major\": 2, \"minor\": 7, \"text\": \"Version 2.7\"}}, {\"port\": \"$C\", \"exit_status\": 1, \"result\": {\"port\": \"$C\", \"error\": \"Communication failure: no valid reply to the version request (no reply from the repeater (the request went out 3 times, 200 ms each)) on $C. Is the repeater powered and its cable plugged in, and is $C its port?\", \"exit_status\": 1}}, {\"port\": \"$SIM_DIR/no-such-port\", \"exit_status\": 3, \"result\": {\"port\": \"$SIM_DIR/no-such-port\", \"error\": \"Serial port open failure: $SIM_DIR/no-such-port: No such file or directory\", \"exit_status\": 3}}], \"exit_status\": 3}"
extra_ctl 1 reset >/dev/null

# Every port runs at once: three silent ports take one exchange's time, not three. One port after
# another would add two more exchanges of three 200 ms windows (1200 ms) to one silent port's
# time, measured just before on this machine as it is (so the process's start counts in both).
sim_ctl fault set silent >/dev/null
extra_ctl 0 fault set silent >/dev/null
extra_ctl 1 fault set silent >/dev/null
start_ns=$(date +%s%N)
run_ctl -p "$A" version
one_ms=$((($(date +%s%N) - start_ns) / 1000000))
expect_rc "one silent port" 1
start_ns=$(date +%s%N)
run_ctl -p "$A" -p "$B" -p "$C" version
elapsed_ms=$((($(date +%s%N) - start_ns) / 1000000))
expect_rc "three silent ports" 1
if [ $((elapsed_ms - one_ms)) -lt 1200 ]; then report ok; else
  report fail "three silent ports took $elapsed_ms ms, one $one_ms ms: they did not run at the same time"
fi
sim_ctl reset >/dev/null
extra_ctl 0 reset >/dev/null
extra_ctl 1 reset >/dev/null

# An update on two ports: each port's progress as lines of its own.
run_ctl -p "$A" -p "$B" update --yes
expect_rc "update of two ports" 0
expect_contains "port A's progress" "$ERR" "$A: Writing: 52 % (7,168 of 13,597 bytes)"
expect_contains "port B's outcome" "$OUT" "$B: Update complete (13,597 bytes"
expect_eq "port A received the image" "$(sim_ctl update | cut -d' ' -f2)" "complete"
expect_eq "port B received the image" "$(extra_ctl 0 update | cut -d' ' -f2)" "complete"
sim_ctl reset >/dev/null
extra_ctl 0 reset >/dev/null

# --- configuration files ----------------------------------------------------------------------
sim_ctl config "$DEFAULT_SLOT 02020703 $DEFAULT_SLOT $DEFAULT_SLOT $DEFAULT_SLOT 17040701 02" >/dev/null
FILE=$SIM_DIR/line.json
run_ctl -p "$A" config export "$FILE"
expect_rc "export" 0
expect_contains "export names the file" "$OUT" "Exported to $FILE"
expect_contains "exported slot 2" "$(tr -d ' \n' <"$FILE")" '{"slot":2,"bit_rate_kbps":1000,"sample_point_pct":75,"prescaler":2,"seg_a":2,"seg_b":7,"seg_c":3}'

extra_ctl 0 reset >/dev/null
run_ctl -p "$B" config apply --dry-run "$FILE"
expect_rc "dry run" 0
expect_eq "dry run shows the differences" "$OUT" \
  $'slot 2: 250 kbit/s at 75 % (codes 15/3/3/2) -> 1000 kbit/s at 75 % (codes 2/2/7/3)\nslot 6: 250 kbit/s at 75 % (codes 15/3/3/2) -> 125 kbit/s at 87 % (codes 23/4/7/1)\nCAN1 listen mode: off -> on\nDry run: 3 changes, nothing written.'
expect_eq "dry run only reads" "$(extra_ctl 0 config)" "ok 85${DEFAULT_SLOTS}00"

run_ctl -p "$B" -p "$C" config apply "$FILE"
expect_rc "apply to two repeaters" 0
expect_contains "apply reports the write" "$OUT" "$B: Written and read back: 3 changes."
expect_eq "B holds A's configuration" "$(extra_ctl 0 config)" "$(sim_ctl config)"
expect_eq "C holds A's configuration" "$(extra_ctl 1 config)" "$(sim_ctl config)"
run_ctl -p "$B" --json config apply "$FILE"
expect_eq "apply again changes nothing" "$OUT" '{"port": "'"$B"'", "changes": [], "dry_run": false, "written": false}'

# A file the table or the codes refuse: the line and the reason, and nothing sent.
sed 's/"sample_point_pct": 87/"sample_point_pct": 86/' "$FILE" >"$SIM_DIR/bad.json"
sim_ctl reset >/dev/null
run_ctl -p "$A" config apply "$SIM_DIR/bad.json"
expect_rc "refused file" 2
expect_eq "refusal names the line" "$ERR" \
  "tarvelctl: $SIM_DIR/bad.json:53: slot 6: no sample point of 86 % at 125 kbit/s; nearest: 83 % or 87 %"
printf '{"format": "tarvel-config", "version": 1,\n "slots": [}\n' >"$SIM_DIR/broken.json"
run_ctl -p "$A" config apply "$SIM_DIR/broken.json"
expect_rc "file that is not JSON" 2
expect_contains "syntax error's line" "$ERR" "broken.json:2: syntax error"
expect_eq "nothing sent for refused files" "$(sim_requests)" ""

# --- counters over time -----------------------------------------------------------------------
sim_ctl reset >/dev/null
sim_ctl count-up on >/dev/null
run_ctl -p "$A" status --watch 0.2 --count 3
expect_rc "watch three reads" 0
expect_eq "three reads" "$(grep -c '^Read ' <<<"$OUT")" 3
expect_contains "first read has no change" "$OUT" "CAN0 TX count                   0            -             -"
expect_contains "each read counts one up" "$OUT" "CAN1 RX Warning count           2           +1"
expect_eq "the configuration once, then three reads" "$(sim_requests)" $'05\n03\n03\n03'
run_ctl -p "$A" --json status --watch 0.1 --count 2
expect_eq "json: one line per read" "$(wc -l <<<"$OUT")" 2
expect_contains "json: change and rate" "$(sed -n 2p <<<"$OUT")" '"tx": {"value": 4, "change": 1, "rate_per_s": '

# Ctrl-C ends a watch cleanly. Job control gives the background job SIGINT as a terminal's
# Ctrl-C would (a script's background jobs otherwise start with it ignored).
set -m
"${TARVELCTL[@]}" -p "$A" status --watch 0.2 >"$SIM_DIR/watch.out" 2>&1 &
watch_pid=$!
set +m
# Once its second read is out (the watch writes each read as it comes), however long that takes.
for _ in $(seq 300); do
  grep -q "^Read 2 at" "$SIM_DIR/watch.out" 2>/dev/null && break
  kill -0 "$watch_pid" 2>/dev/null || break
  sleep 0.1
done
kill -INT "$watch_pid"
wait "$watch_pid"
RC=$?
expect_rc "watch ended by Ctrl-C" 0
expect_contains "watch read before Ctrl-C" "$(cat "$SIM_DIR/watch.out")" "Read 2 at"
sim_ctl count-up off >/dev/null

# --- wire trace -------------------------------------------------------------------------------
sim_ctl reset >/dev/null
sim_ctl fault set silent count=1 >/dev/null
run_ctl -p "$A" --trace version
expect_rc "traced version" 0
expect_eq "trace keeps stdout clean" "$OUT" "Version 1.3"
expect_contains "first send" "$ERR" " ms  tx  version request (try 1 of 3)  02 31 30 30 31 31 31 03"
# The window is 200 ms; a loaded machine may take longer to end it.
expect_contains "silent window" "$ERR" " ms  --  no reply in "
expect_contains "retry" "$ERR" "(try 2 of 3)"
expect_contains "reply, decoded, with its bytes" "$ERR" \
  " ms  rx  version reply: 1.3  02 31 30 38 31 30 31 30 33 39 35 03"

# --- version check after an update -------------------------------------------------------------
sim_ctl reset >/dev/null
run_ctl -p "$A" update --yes --expect-version 1.3
expect_rc "expected version" 0
run_ctl -p "$A" --json update --yes --expect-version 1.4
expect_rc "other version after the update" 1
expect_contains "json names both versions" "$OUT" '"expected_version": "1.4", "version_after": "1.3"}'
expect_contains "mismatch explained" "$ERR" "tarvelctl: The repeater reports version 1.3 after the update, not 1.4."
sim_ctl reset >/dev/null
run_ctl -p "$A" update --yes --expect-version 1.x
expect_rc "malformed expected version" 2
expect_eq "nothing sent for a malformed version" "$(sim_requests)" ""

# --- ports by identity --------------------------------------------------------------------------
# Pseudo-terminals carry no USB identity: a filter finds none of them.
run_ctl -p usb:0403:6001 version
expect_rc "filter without a match: no such device, as for a device name" 3
expect_eq "filter without a match: message" "$ERR" \
  "tarvelctl: no serial port matches 'usb:0403:6001' (see tarvelctl ports)"

finish
