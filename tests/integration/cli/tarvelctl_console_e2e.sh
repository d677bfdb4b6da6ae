#!/usr/bin/env bash
# tarvelctl where people and logs meet it, against tarvel-sim: progress on a terminal of a set
# width and in a log, -q / -v / -vv and the decoded trace, a reader that goes away, a watch that
# misses reads, files that cannot be read, and a simulator's link that is taken.
#   tarvelctl_console_e2e.sh TARVELCTL TARVEL_SIM
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ON_TERMINAL=("python3" "$here/run_on_terminal.py")
# shellcheck source=sim_session.sh
source "$here/sim_session.sh"
sim_session "$1" "$2"

# A second simulator, reached through a link of its own: the board of several ports needs two.
LINKED_PID=
stop_all() {
  if [ -n "$LINKED_PID" ]; then
    tarvel_stop_process "$LINKED_PID"
  fi
  sim_stop
}
trap stop_all EXIT

sim_start
LINK=$SIM_DIR/rep0
tarvel_start_sim "$TARVEL_SIM" "$SIM_DIR/linked" --link "$LINK" || exit 1
LINKED_PID=$TARVEL_SIM_PID

# The longest progress line (one with a percentage) between two line starts (\r or \n),
# escapes removed. Results may be longer: a terminal wraps them as it wraps any text.
widest_line() {
  sed $'s/\x1b\\[[0-9]*[A-Z]//g' | tr '\r' '\n' | grep ' %' |
    awk '{ if (length($0) > w) w = length($0) } END { print w + 0 }'
}

# --- progress on a terminal ------------------------------------------------------------------
for columns in 60 100; do
  shown=$("${ON_TERMINAL[@]}" "$columns" "${TARVELCTL[@]}" -p "$PORT" update --yes)
  RC=$?
  expect_rc "update on a $columns-column terminal" 0
  # One line for the whole progress, redrawn: a carriage return per block, no line feed between.
  # Lines of their own: the version before, the end of the progress, the result, the version after.
  expect_eq "update on $columns columns: lines" "$(tr -cd '\n' <<<"$shown" | wc -c)" 4
  expect_contains "update on $columns columns: redrawn" "$shown" $'\rWriting ['
  expect_contains "update on $columns columns: reaches 100 %" "$shown" "100 %"
  expect_contains "update on $columns columns: result" "$shown" "Update complete (13,597 bytes, CRC 0xA30E"
  widest=$(widest_line <<<"$shown")
  if [ "$widest" -lt "$columns" ]; then report ok; else
    report fail "update on $columns columns: a line of $widest characters"
  fi
done

# Several ports: one row each, redrawn in place.
shown=$("${ON_TERMINAL[@]}" 70 "${TARVELCTL[@]}" -p "$PORT" -p "$LINK" update --yes)
RC=$?
expect_rc "update of two ports on a terminal" 0
expect_contains "two ports: a row each" "$shown" "$PORT  waiting"$'\n'"$LINK  waiting"$'\n'
expect_contains "two ports: the first row redrawn" "$shown" $'\e[2A\r'"$PORT ["
expect_contains "two ports: the second row redrawn" "$shown" $'\e[1A\r'"$LINK ["
widest=$(widest_line <<<"$shown")
if [ "$widest" -lt 70 ]; then report ok; else
  report fail "two ports on 70 columns: a line of $widest characters"
fi

# --- tables on a narrow terminal ------------------------------------------------------------
# The widest line in characters (not bytes: the tolerance's ± is one).
widest_text_line() {
  LC_ALL=C.UTF-8 awk '{ if (length($0) > w) w = length($0) } END { print w + 0 }'
}
sim_ctl reset >/dev/null
for command in "config" "config --bus-length 1km" "status --watch 0.05 --count 2"; do
  # shellcheck disable=SC2086
  shown=$("${ON_TERMINAL[@]}" 40 "${TARVELCTL[@]}" -p "$PORT" $command)
  RC=$?
  expect_rc "$command on 40 columns" 0
  widest=$(tr -d '\r' <<<"$shown" | widest_text_line)
  if [ "$widest" -le 40 ]; then report ok; else
    report fail "$command on 40 columns: a line of $widest characters"
  fi
done
expect_contains "watch on 40 columns: headers and short labels" "$shown" \
  "counter               value       change"$'\n'"CAN0 TX                   0           +0"
# Two ports: each table fits beside its port's prefix.
shown=$("${ON_TERMINAL[@]}" 60 "${TARVELCTL[@]}" -p "$PORT" -p "$LINK" config)
expect_rc "config of two ports on 60 columns" 0
widest=$(tr -d '\r' <<<"$shown" | widest_text_line)
if [ "$widest" -le 60 ]; then report ok; else
  report fail "config of two ports on 60 columns: a line of $widest characters"
fi

# --- progress in a log, -q -------------------------------------------------------------------
run_ctl -p "$PORT" update --yes
expect_rc "update into a log" 0
expect_eq "update log: a line every 10 %" "$(grep -c '^Writing: ' <<<"$ERR")" 10
expect_eq "update log: first and last" "$(grep '^Writing: ' <<<"$ERR" | sed -n '1p;$p')" \
  $'Writing: 11 % (1,536 of 13,597 bytes)\nWriting: 100 % (13,597 of 13,597 bytes)'
expect_not_contains "update log: tarvelctl's own words" "$ERR" "Downloading"
run_ctl -q -p "$PORT" update --yes
expect_rc "update -q" 0
expect_eq "update -q: nothing on standard error" "$ERR" ""
expect_contains "update -q: the result" "$OUT" "Update complete"

# --- -v, --trace, -vv ------------------------------------------------------------------------
run_ctl -v -p "$PORT" version
expect_rc "version -v" 0
expect_eq "version -v: the exchange in words" "$(sed 's/^ *[0-9]* ms  //' <<<"$ERR")" \
  $'tx  version request (try 1 of 3)\nrx  version reply: 1.3'
run_ctl --trace -p "$PORT" version
expect_contains "version --trace: the bytes" "$ERR" "version request (try 1 of 3)  02 31 30 30 31 31 31 03"
run_ctl --trace -p "$PORT" update --yes
block=$(grep -m1 'update block: offset 512' <<<"$ERR")
expect_contains "update --trace: a block decoded" "$block" "tx  update block: offset 512, 512 bytes (try 1 of 3)  02 31 30 31 32 "
expect_contains "update --trace: its bytes shortened" "$block" " ... (1044 bytes)"
expect_contains "update --trace: the begin decoded" "$ERR" "update begin: image of 13597 bytes, CRC 0xA30E"
run_ctl -vv -p "$PORT" update --yes
block=$(grep -m1 'update block: offset 512' <<<"$ERR")
expect_not_contains "update -vv: every byte" "$block" "..."
expect_eq "update -vv: 1044 bytes shown" "$(awk -F'\\)  ' '{ print $2 }' <<<"$block" | wc -w)" 1044
run_ctl -q -v version
expect_rc "-q with -v" 2

# --- a reader that goes away -----------------------------------------------------------------
"${TARVELCTL[@]}" timings 2>"$SIM_DIR/pipe.err" | head -1 >/dev/null
statuses=("${PIPESTATUS[@]}")
expect_eq "timings | head: ends as coreutils do" "${statuses[0]}" 141
expect_eq "timings | head: nothing said" "$(cat "$SIM_DIR/pipe.err")" ""
timeout 10 "${TARVELCTL[@]}" -p "$PORT" status --watch 0.05 2>"$SIM_DIR/pipe.err" | head -3 >/dev/null
statuses=("${PIPESTATUS[@]}")
expect_eq "status --watch | head: the watch ends" "${statuses[0]}" 141
"${TARVELCTL[@]}" timings >/dev/full 2>"$SIM_DIR/full.err"
RC=$?
expect_rc "timings >/dev/full" 1
expect_contains "timings >/dev/full: said" "$(cat "$SIM_DIR/full.err")" "cannot write the results"

# --- status --watch with missed reads --------------------------------------------------------
sim_ctl reset >/dev/null
# Three tries unanswered: the first read is missed.
sim_ctl fault set silent code=03 count=3 >/dev/null
run_ctl -p "$PORT" status --watch 50ms --count 3
expect_rc "watch with a missed read" 0
expect_contains "watch: the missed read" "$OUT" "Read 1 at 0.00 s: missed, no valid reply"$'\n'"Read 2 at "
expect_eq "watch: the reads after it" "$(grep -c '^Read [23] at [0-9.]* s$' <<<"$OUT")" 2
sim_ctl fault set silent code=03 count=3 >/dev/null
run_ctl -p "$PORT" --json status --watch 0.05 --count 2
expect_contains "watch json: missed" "$(sed -n 1p <<<"$OUT")" '"read": 1, "seconds": 0.'
expect_contains "watch json: missed flag" "$(sed -n 1p <<<"$OUT")" '"missed": true}'
expect_contains "watch json: the next read" "$(sed -n 2p <<<"$OUT")" '"can0": {"tx": {"value": 0, "change": null'
sim_ctl fault set silent code=03 >/dev/null
run_ctl -p "$PORT" status --watch 0.05 --max-missed 2
expect_rc "watch --max-missed 2" 1
expect_eq "watch --max-missed: two missed reads shown" "$(grep -c 'missed' <<<"$OUT")" 2
expect_contains "watch --max-missed: why it ended" "$ERR" "2 reads in a row without a valid reply (no reply from the repeater"
sim_ctl fault clear all >/dev/null

# --- files that cannot be read ---------------------------------------------------------------
run_ctl -p "$PORT" config apply "$SIM_DIR"
expect_rc "config apply FOLDER" 2
expect_eq "config apply FOLDER: said" "$ERR" "tarvelctl: configuration file $SIM_DIR is a folder, not a file"
run_ctl -p "$PORT" config apply "$SIM_DIR/missing.json"
expect_rc "config apply MISSING" 2
expect_eq "config apply MISSING: the system's reason" "$ERR" \
  "tarvelctl: cannot read configuration file $SIM_DIR/missing.json: No such file or directory"

# --- dry runs, the question after the version, no such device -------------------------------
sim_ctl reset >/dev/null
run_ctl -p "$PORT" config set -n 2=1M@75
expect_rc "config set -n" 0
expect_eq "config set -n: the change" "$OUT" \
  $'slot 2: 250 kbit/s at 75 % (codes 15/3/3/2) -> 1000 kbit/s at 75 % (codes 2/2/7/3)\nDry run: 1 change, nothing written.'
expect_eq "config set -n: read only" "$(sim_requests)" "05"
sim_ctl config "02020703 0F030302 0F030302 0F030302 0F030302 0F030302 01" >/dev/null
run_ctl -p "$PORT" --json config default --dry-run
expect_rc "config default --dry-run" 0
expect_contains "config default --dry-run: json" "$OUT" '"dry_run": true, "written": false}'
expect_contains "config default --dry-run: the listen change" "$OUT" '{"item": "CAN0 listen mode", "before": "on", "after": "off"}'
expect_eq "config default --dry-run: nothing written" "$(sim_ctl config)" \
  "ok 85020207030F0303020F0303020F0303020F0303020F03030201"
sim_ctl reset >/dev/null
run_ctl -p "$PORT" update -n
expect_rc "update -n" 0
expect_eq "update -n: what would be written" "$OUT" \
  "Dry run: the repeater runs 1.3; image v1.3 (13,597 bytes, CRC 0xA30E) would be written, nothing written."
expect_eq "update -n: the version read only" "$(sim_requests)" "01"
sim_ctl reset >/dev/null
shown=$("${ON_TERMINAL[@]}" 100 --answer n "${TARVELCTL[@]}" -p "$PORT" update)
RC=$?
expect_rc "update declined" 2
expect_contains "update asks with the version read" "$shown" \
  "repeater on $PORT runs 1.3; write image v1.3 (13,597 bytes, CRC 0xA30E)? [y/N] "
expect_eq "update declined: only the version read" "$(sim_requests)" "01"
run_ctl -p /dev/nonexistent-tty version
expect_rc "a device name that names none" 3
run_ctl -p serial:NO-SUCH-ADAPTER version
expect_rc "a filter that finds none" 3

# --- tarvelctl's own words -------------------------------------------------------------------
sim_ctl reset >/dev/null
run_ctl -p "$PORT" config
expect_eq "config: the slot table" "$(sed -n '1,2p' <<<"$OUT")" \
  $'slot  kbit/s  SP %  real SP   tq ns  tq/bit  prop  phase 1  phase 2  codes\n   1     250    75   75.0 %   333.3      12     4        4        3  15/3/3/2'
expect_not_contains "config: no Kbps" "$OUT" "Kbps"
run_ctl -p "$PORT" --json config
expect_contains "config json: the slot in the standard's terms" "$OUT" \
  '"real_sample_point_pct": 75.0, "prescaler": 15, "seg_a": 3, "seg_b": 3, "seg_c": 2, "quantum_ns": 333.333, "quanta": 12, "propagation_tq": 4, "phase1_tq": 4, "phase2_tq": 3, "text": "250 kbit/s at 75 %"}'

# --- a simulator's link is its own -----------------------------------------------------------
"$TARVEL_SIM" --link "$LINK" >/dev/null 2>"$SIM_DIR/second.err"
RC=$?
expect_rc "a second simulator on a link in use" 2
expect_contains "the second simulator says why" "$(cat "$SIM_DIR/second.err")" "$LINK exists"
if [ "$(readlink "$LINK")" = "$(sed -n 1p "$SIM_DIR/linked.out")" ]; then report ok; else
  report fail "the first simulator keeps its link"
fi

finish
