#!/usr/bin/env bash
# The rules that keep tarvelctl from damaging a repeater while reporting success, against
# tarvel-sim over a pseudo-terminal: late replies, the reasons of failures, a lost line, files that
# are no firmware, both listen modes, the rate warning, a rate already running, unsigned counters.
#   tarvelctl_safety_e2e.sh TARVELCTL TARVEL_SIM CARRIED_IMAGE_FILE
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
CARRIED_IMAGE=$3
# shellcheck source=sim_session.sh
source "$here/sim_session.sh"
sim_session "$1" "$2"

sim_start

# --- a late reply is not the answer to the next request --------------------------------------
# With only the reads late, the second answer to the first read (the old configuration) comes
# after the write: the read-back must not take it.
for late in "delay 250" "delay 450" "delay 250 code=05"; do
  sim_ctl reset >/dev/null
  sim_ctl fault set $late >/dev/null
  run_ctl -p "$PORT" config set 1=1M@75
  expect_rc "config set with $late" 0
  sim_ctl fault clear all >/dev/null
  expect_contains "slot 1 written with $late" "$(sim_ctl config)" "ok 8502020703"
done

# --- each failure in its own words --------------------------------------------------------------
failure_words() {
  local name=$1 fault=$2 words=$3
  sim_ctl reset >/dev/null
  sim_ctl fault set $fault >/dev/null
  run_ctl -p "$PORT" version
  expect_rc "$name" 1
  expect_contains "$name message" "$ERR" "$words"
}
failure_words "refusal" "wrong-code 7F code=01" "the repeater refused the request"
failure_words "silence" "silent" "no reply from the repeater"
# ... and what to look at next: power, cable and port; another device or line speed.
expect_contains "silence: what next" "$ERR" \
  "on $PORT. Is the repeater powered and its cable plugged in, and is $PORT its port?"
failure_words "garbage" "bad-checksum" "bytes came, but no valid reply among them"
expect_contains "garbage: what next" "$ERR" \
  "on $PORT. Is another device on $PORT, or does the device on it run at another line speed than 115200 bit/s?"
failure_words "another request's reply" "wrong-code 85 code=01" "reply code 0x85"

# The write's acknowledgement does not come, the write happened: the read-back says so.
sim_ctl reset >/dev/null
sim_ctl fault set silent code=06 >/dev/null
run_ctl -p "$PORT" config set 3=500@75
expect_rc "write whose acknowledgement was lost" 0
expect_contains "lost acknowledgement named" "$ERR" "the read-back shows the configuration written"
# A refusal after the repeater took the write: what it holds counts, not the reply.
sim_ctl reset >/dev/null
sim_ctl fault set wrong-code 7F code=06 >/dev/null
run_ctl -p "$PORT" config set 3=500@75
expect_rc "write answered with a refusal, yet taken" 0
sim_ctl fault clear all >/dev/null
expect_contains "refused yet taken: written" "$(sim_ctl config)" "ok 850F0303020F03030205020703"

# --- the line lost ends the operation at once ----------------------------------------------------
sim_ctl reset >/dev/null
sim_ctl fault set hangup-after 0 >/dev/null
run_ctl -p "$PORT" --trace version
expect_rc "line lost" 1
expect_contains "line lost message" "$ERR" "the port has gone (unplugged?)"
# On the trace's own clock (the process's start left out): waiting out the two further windows
# would take 400 ms after the request; the line goes at the request, so the end comes well before.
sent_ms=$(grep -m1 ' ms  tx  version request' <<<"$ERR" | awk '{ print $1 }')
ended_ms=$(grep ' ms  ' <<<"$ERR" | tail -n 1 | awk '{ print $1 }')
if [ -n "$sent_ms" ] && [ $((ended_ms - sent_ms)) -lt 400 ]; then report ok; else
  report fail "a lost line ended $((ended_ms - sent_ms)) ms after the request: the exchange waited out further windows" "$ERR"
fi
sim_follow_line
sim_ctl reset >/dev/null
sim_ctl fault set hangup-after 5 >/dev/null
run_ctl -p "$PORT" update --yes
expect_rc "line lost during an update" 1
expect_contains "update: the port has gone" "$ERR" "the port has gone (unplugged?)"
expect_contains "update: what the repeater holds" "$ERR" "still runs its present firmware"
expect_contains "update: what to do" "$ERR" "Run update again"
sim_follow_line

# --- files that are no raw firmware image ----------------------------------------------------------
sim_ctl reset >/dev/null
printf '{"format": "tarvel-config", "version": 1}\n' >"$SIM_DIR/line.json"
printf '\x89PNG\r\n\x1a\n\0\0\0\rIHDR' >"$SIM_DIR/picture.png"
printf ':10010000214601360121470136007EFE09D2190140\n:00000001FF\n' >"$SIM_DIR/image.hex"
for file in line.json:"a JSON document" picture.png:"a PNG picture" \
  image.hex:"an Intel HEX file, not a raw firmware image: make a raw image with: objcopy -I ihex -O binary"; do
  run_ctl -p "$PORT" update --yes --image "$SIM_DIR/${file%%:*}"
  expect_rc "update refuses ${file%%:*}" 2
  expect_contains "update says what ${file%%:*} looks like" "$ERR" "${file#*:}"
done
expect_eq "nothing sent for files that are no image" "$(sim_requests)" ""
run_ctl -p "$PORT" update --yes --force --image "$SIM_DIR/line.json"
expect_rc "update --force writes it anyway" 0
expect_contains "forced update complete" "$(sim_ctl update)" "ok complete announced_length=42"

# --- the version before and after ------------------------------------------------------------------
sim_ctl reset >/dev/null
run_ctl -p "$PORT" update --yes
expect_rc "update" 0
expect_contains "version and image before" "$ERR" "$PORT runs version 1.3; image 13,597 bytes, CRC 0x"
expect_contains "version after" "$ERR" "$PORT now runs version 1.3"

# --- config apply: both listen modes, the rate warning, a rate already running ----------------------
sim_ctl reset >/dev/null
run_ctl -p "$PORT" config export "$SIM_DIR/config.json"
sed 's/"listen_can0": false/"listen_can0": true/; s/"listen_can1": false/"listen_can1": true/' \
  "$SIM_DIR/config.json" >"$SIM_DIR/both.json"
sim_ctl reset >/dev/null
run_ctl -p "$PORT" config apply "$SIM_DIR/both.json"
expect_rc "apply refuses both listen modes" 2
expect_contains "both listen modes: file and line" "$ERR" \
  "$SIM_DIR/both.json:$(grep -n listen_can1 "$SIM_DIR/both.json" | cut -d: -f1): both listen modes are on"
expect_eq "nothing sent for both listen modes" "$(sim_requests)" ""

# Slot 2 at 11 kbit/s, 87 %: 6.5 % off its rate, as config set warns.
run_ctl -p "$PORT" config set 2=11@87
set_warning=$(grep "warning" <<<"$ERR")
run_ctl -p "$PORT" config export "$SIM_DIR/slow.json"
sim_ctl reset >/dev/null
run_ctl -p "$PORT" config apply "$SIM_DIR/slow.json"
expect_rc "apply of an inexact rate" 0
expect_contains "apply warns as config set does" "$ERR" "$set_warning"
expect_contains "the warning" "$set_warning" "warning: slot 2: 11 kbit/s at 87 % really runs at"
# The same file again writes nothing, and warns of nothing; so does the same config set.
run_ctl -p "$PORT" config apply "$SIM_DIR/slow.json"
expect_rc "apply of a file already held" 0
expect_not_contains "no warning for what is not written" "$ERR" "warning"
run_ctl -p "$PORT" config set 2=11@87
expect_not_contains "no warning for a config set that writes nothing" "$ERR" "warning"

# Slot 5 runs 250 kbit/s at 75 % on other codes (divider 12, 16 quanta): the same rate is no change.
other_codes=0B050403
sim_ctl reset >/dev/null
sim_ctl config "$DEFAULT_SLOT $DEFAULT_SLOT $DEFAULT_SLOT $DEFAULT_SLOT $other_codes $DEFAULT_SLOT 00" >/dev/null
run_ctl -p "$PORT" config set 5=250@75
expect_rc "config set of a rate already running" 0
expect_contains "config set says it left the slot" "$ERR" "slot 5 already runs 250 kbit/s at 75 %; left as it is"
expect_eq "config set wrote nothing" "$(sim_requests | grep -c '^06')" 0
run_ctl -p "$PORT" config apply "$SIM_DIR/config.json"
expect_contains "apply with codes writes them" "$OUT" "slot 5: 250 kbit/s at 75 % (codes 11/5/4/3) -> 250 kbit/s at 75 % (codes 15/3/3/2)"
sim_ctl config "$DEFAULT_SLOT $DEFAULT_SLOT $DEFAULT_SLOT $DEFAULT_SLOT $other_codes $DEFAULT_SLOT 00" >/dev/null
/usr/bin/python3 - "$SIM_DIR/config.json" "$SIM_DIR/rates.json" <<'PY'
import json, sys
doc = json.load(open(sys.argv[1]))
for slot in doc["slots"]:
    for key in ("prescaler", "seg_a", "seg_b", "seg_c"):
        del slot[key]
json.dump(doc, open(sys.argv[2], "w"), indent=2)
PY
run_ctl -p "$PORT" config apply "$SIM_DIR/rates.json"
expect_rc "apply without codes" 0
expect_contains "apply without codes leaves the slot" "$ERR" "slot 5 already runs 250 kbit/s at 75 %; left as it is"
expect_contains "apply without codes: no change" "$OUT" "No change"

# --- counters are unsigned everywhere -------------------------------------------------------------
sim_ctl counters 3000000000 -1 0 0 0 0 0 0 0 0 0 0 >/dev/null
run_ctl -p "$PORT" status --watch 0.1 --count 1
expect_rc "status --watch" 0
expect_contains "watch: 3,000,000,000 is no negative number" "$OUT" "3000000000"
expect_contains "watch: all ones is 2^32 - 1" "$OUT" "4294967295"
expect_not_contains "watch prints nothing signed" "$OUT" "-1294967296"
run_ctl -p "$PORT" --json status --watch 0.1 --count 1
expect_contains "watch json unsigned" "$OUT" '"tx": {"value": 3000000000'

finish
