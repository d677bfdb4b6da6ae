#!/usr/bin/env bash
# tarvelctl update against tarvel-sim over a pseudo-terminal: the image the simulator received is
# compared byte for byte with the one sent, and the requests on the wire are read back from its
# control channel.
#   tarvelctl_update_e2e.sh TARVELCTL TARVEL_SIM CARRIED_IMAGE_FILE
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
CARRIED_IMAGE=$3
# shellcheck source=sim_session.sh
source "$here/sim_session.sh"
sim_session "$1" "$2"

# CRC-16/MODBUS of a file from the catalogue's implementation, independent of ours.
crc16_of() {
  /usr/bin/python3 -c 'import sys, crcmod.predefined
print("%04X" % crcmod.predefined.mkCrcFun("modbus")(open(sys.argv[1], "rb").read()))' "$1"
}

sim_start --save-image "$SIM_DIR/received.bin"

# The update's requests: the version read that comes first is left out. (All of the answer is
# read: a reader that stops early would leave the rest on the control channel.)
update_requests() {
  local all
  all=$(sim_requests)
  sed '1{/^01$/d}' <<<"$all"
}

# --- the carried image, in full -------------------------------------------------------------
run_ctl -p "$PORT" update --yes
expect_rc "update" 0
expect_contains "update outcome" "$OUT" "Update complete (13,597 bytes, CRC 0x"
if cmp -s "$SIM_DIR/received.bin" "$CARRIED_IMAGE"; then report ok; else
  report fail "the image the simulator received differs from the carried one"
fi
expect_contains "simulator update state" "$(sim_ctl update)" "ok complete announced_length=13597"
requests=$(sim_requests)
# The version before and after, the update's 29 exchanges between them.
expect_eq "update exchanges" "$(wc -l <<<"$requests")" 31
crc=$(crc16_of "$CARRIED_IMAGE")
expect_eq "version read first" "$(head -n 1 <<<"$requests")" "01"
expect_eq "BeginUpdate request" "$(sed -n 2p <<<"$requests")" "110000351D$crc"
expect_eq "first block header" "$(sed -n 3p <<<"$requests" | cut -c1-14)" "12000000000200"
expect_eq "last block header" "$(sed -n 29p <<<"$requests" | cut -c1-14)" "1200003400011D"
expect_eq "EndUpdate request" "$(sed -n 30p <<<"$requests")" "13"
expect_eq "version read last" "$(tail -n 1 <<<"$requests")" "01"
# Standard error is not a terminal here: the version before, then a line every 10 %.
expect_eq "version before" "$(head -n 1 <<<"$ERR")" \
  "tarvelctl: $PORT runs version 1.3; image 13,597 bytes, CRC 0x$crc"
expect_eq "progress lines" "$(sed -n 2,4p <<<"$ERR")" \
  $'Writing: 11 % (1,536 of 13,597 bytes)\nWriting: 22 % (3,072 of 13,597 bytes)\nWriting: 30 % (4,096 of 13,597 bytes)'
expect_eq "progress end" "$(tail -n 2 <<<"$ERR")" \
  $'Writing: 100 % (13,597 of 13,597 bytes)\ntarvelctl: '"$PORT"' now runs version 1.3'

# --- another image, JSON --------------------------------------------------------------------
sim_ctl reset >/dev/null
head -c 1000 /dev/urandom >"$SIM_DIR/small.bin"
run_ctl -p "$PORT" --json update --image "$SIM_DIR/small.bin" --yes
expect_rc "update with --image" 0
expect_contains "update json" "$OUT" '{"port": "'"$PORT"'", "outcome": "complete", "status": "Update complete", "image_bytes": 1000'
if cmp -s "$SIM_DIR/received.bin" "$SIM_DIR/small.bin"; then report ok; else
  report fail "the simulator did not receive the --image file byte for byte"
fi
expect_eq "small image exchanges" "$(sim_requests | cut -c1-14 | tr '\n' ' ')" \
  "01 11000003E8$(crc16_of "$SIM_DIR/small.bin") 12000000000200 120000020001E8 13 01 "

# --- confirmation ---------------------------------------------------------------------------
# Without a terminal nobody can answer: refused at once, before the port is opened.
sim_ctl reset >/dev/null
exec {holder_fd}<"$PORT"
flock -n "$holder_fd"
STDIN_TEXT=$'y\n' run_ctl -p "$PORT" update --image "$SIM_DIR/small.bin"
expect_rc "update without --yes, not interactive" 2
expect_eq "not interactive message" "$ERR" "tarvelctl: not interactive: pass --yes"
exec {holder_fd}<&-
expect_eq "nothing sent when not interactive" "$(sim_requests)" ""
# On a terminal (script(1) gives it one) the question is asked and answered.
confirm_on_terminal() {
  local answer=$1
  local command
  printf -v command '%q ' "${TARVELCTL[@]}" -p "$PORT" update --image "$SIM_DIR/small.bin"
  OUT=$(printf '%s\n' "$answer" | script -qec "$command" /dev/null 2>&1)
  RC=$?
  OUT=${OUT//$'\r'/}
  ERR=$OUT
}
confirm_on_terminal n
expect_rc "update declined" 2
expect_contains "confirmation question" "$OUT" \
  "repeater on $PORT runs 1.3; write image $SIM_DIR/small.bin (1,000 bytes, CRC 0x$(crc16_of "$SIM_DIR/small.bin"))? [y/N]"
expect_eq "only the version read when declined" "$(sim_requests)" "01"
confirm_on_terminal y
expect_rc "update confirmed on a terminal" 0
expect_contains "update confirmed: progress bar with time left" "$OUT" "0:00 left"

# --- failures -------------------------------------------------------------------------------
sim_ctl reset >/dev/null
sim_ctl fault set silent block=5120 >/dev/null
run_ctl -p "$PORT" update --yes
expect_rc "failed block" 1
expect_contains "failed block message" "$ERR" "The update stopped after 5,120 of 13,597 bytes"
expect_contains "failed block: what to do" "$ERR" "Run update again"
expect_eq "failed block: the last progress line" "$(tail -n 2 <<<"$ERR" | head -n 1)" \
  "Writing: 30 % (4,096 of 13,597 bytes)"
requests=$(sim_requests)
expect_eq "failed block: three sends, then nothing" "$(tail -n 3 <<<"$requests" | cut -c1-10 | sort -u)" "1200001400"
expect_eq "failed block: version, 1 + 10 + 3 requests" "$(wc -l <<<"$requests")" 15
expect_not_contains "no EndUpdate after a failed block" "$requests" $'\n13'

sim_ctl reset >/dev/null
sim_ctl fault set wrong-code 7F code=13 >/dev/null
run_ctl -p "$PORT" --json update --yes
expect_rc "refused end" 1
expect_contains "refused end json" "$OUT" '"outcome": "end_failed"'
expect_contains "refused end message" "$ERR" "did not accept the end of the update"
expect_eq "refused end: all blocks sent" "$(update_requests | grep -c '^12')" 27

sim_ctl reset >/dev/null
sim_ctl fault set silent >/dev/null
run_ctl -p "$PORT" update --yes
expect_rc "silent device" 1
expect_contains "silent device: said" "$ERR" "no valid reply to the version request"
expect_eq "silent device: the version asked three times, nothing written" \
  "$(sim_requests | tr '\n' ' ')" "01 01 01 "
sim_ctl reset >/dev/null
sim_ctl fault set silent code=11 >/dev/null
run_ctl -p "$PORT" update --yes
expect_rc "silent to the update" 1
expect_eq "silent to the update: BeginUpdate three times only" \
  "$(update_requests | cut -c1-2 | tr '\n' ' ')" "11 11 11 "

# --- Ctrl-C ---------------------------------------------------------------------------------
# A repeater that takes 100 ms per block; SIGINT once the first blocks are in.
sim_ctl reset >/dev/null
slow_sim_dir=$(mktemp -d /tmp/tarvelctl-e2e-slow.XXXXXX)
"$TARVEL_SIM" --flash-ms 100 >"$slow_sim_dir/sim.out" 2>/dev/null &
slow_sim=$!
wait_until 60 "the slow simulator's line" test -s "$slow_sim_dir/sim.out"
slow_port=$(head -n 1 "$slow_sim_dir/sim.out")
# Job control gives the background job SIGINT as a terminal's Ctrl-C would (a script's background
# jobs otherwise start with it ignored).
set -m
"${TARVELCTL[@]}" -p "$slow_port" --json update --yes >"$slow_sim_dir/out" 2>"$slow_sim_dir/err" &
updater=$!
set +m
# Once the first blocks are acknowledged (the progress lines show it), well before the last.
wait_until 60 "the update's progress" grep -q "Writing" "$slow_sim_dir/err"
kill -INT "$updater"
wait "$updater"
RC=$?
OUT=$(cat "$slow_sim_dir/out")
ERR=$(cat "$slow_sim_dir/err")
expect_rc "interrupted update" 130
expect_contains "interrupted update message" "$(tail -n 1 <<<"$ERR")" "tarvelctl: The update was interrupted at block "
expect_contains "interrupted update message end" "$ERR" ". Run update again: it starts from the beginning."
expect_contains "interrupted update json" "$OUT" '{"port": "'"$slow_port"'", "outcome": "interrupted", "status": "Interrupted"'
# The port was closed properly: the next command opens it and works.
run_ctl -p "$slow_port" version
expect_rc "version after the interrupted update" 0
kill "$slow_sim" 2>/dev/null
wait "$slow_sim" 2>/dev/null
rm -rf "$slow_sim_dir"

# --- the image file --------------------------------------------------------------------------
sim_ctl reset >/dev/null
: >"$SIM_DIR/empty.bin"
run_ctl -p "$PORT" update --image "$SIM_DIR/empty.bin" --yes
expect_rc "empty image" 2
expect_contains "empty image message" "$ERR" "is empty"
run_ctl -p "$PORT" update --image "$SIM_DIR/missing.bin" --yes
expect_rc "missing image" 2
expect_eq "missing image message" "$ERR" \
  "tarvelctl: cannot read image file $SIM_DIR/missing.bin: No such file or directory"
run_ctl -p "$PORT" --json update --image "$SIM_DIR" --yes
expect_rc "image that is a folder" 2
expect_eq "image that is a folder json" "$OUT" \
  '{"port": "'"$PORT"'", "error": "image file '"$SIM_DIR"' is a folder, not a file", "exit_status": 2}'
run_ctl -p "$PORT" update --image '' --yes
expect_rc "empty image name" 2
expect_contains "empty image name message" "$ERR" "--image needs a file name"
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
  head -c 100 /dev/urandom >"$SIM_DIR/secret.bin"
  chmod 600 "$SIM_DIR/secret.bin"
  chmod 755 "$SIM_DIR"
  ERR=$(setpriv --reuid=65534 --regid=65534 --clear-groups "${TARVELCTL[@]}" -p "$PORT" update \
    --image "$SIM_DIR/secret.bin" --yes 2>&1 >/dev/null)
  RC=$?
  expect_rc "unreadable image" 2
  expect_eq "unreadable image message" "$ERR" \
    "tarvelctl: cannot read image file $SIM_DIR/secret.bin: Permission denied"
fi
expect_eq "nothing sent for a bad image" "$(sim_requests)" ""

finish
