#!/usr/bin/env bash
# tarvelctl's reading of the buses end to end: diagnose against each of tarvel-sim's bus
# scenarios (a table: scenario -> each channel's verdict, a likely cause, the exit status), a wrap
# and a restart inside the reading, a listening channel, a silent repeater; status --watch in the
# model's words, and its JSON after a restart. Against tarvel-sim over a pseudo-terminal.
#   tarvelctl_health_e2e.sh TARVELCTL TARVEL_SIM
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=sim_session.sh
source "$here/sim_session.sh"
sim_session "$1" "$2"

sim_start

# One field of the JSON document in OUT, by a Python expression on `d`.
json_field() {
  /usr/bin/python3 -c 'import json, sys; d = json.loads(sys.stdin.read()); print(eval(sys.argv[1]))' \
    "$1" <<<"$OUT"
}

# The buses set anew (reset first), one control command per ';'-separated part.
set_buses() {
  sim_ctl reset >/dev/null
  local part
  IFS=';' read -ra parts <<<"$1"
  for part in "${parts[@]}"; do
    [ -n "$part" ] && sim_ctl "$part" >/dev/null
  done
}

# --- diagnose, one scenario after another -----------------------------------------------------
# scenario | exit status | CAN0's verdict | CAN1's verdict | the likeliest cause of the trouble
cases=(
  "|0|quiet|quiet|"
  "bus traffic 800|0|healthy|healthy|"
  "bus can0 traffic 500;bus can1 alone|4|healthy|trouble|alone on the bus: no other node acknowledges its frames"
  "bus can1 other-rate 1000|4|quiet|trouble|a bit rate other than the bus's (the slots hold 250 kbit/s)"
  "bus can0 traffic 500;bus can1 other-rate 1000|4|healthy|trouble|a bit rate other than the bus's (the slots hold 250 kbit/s)"
  "bus noise 500|4|trouble|trouble|noise on the bus"
  "bus traffic 800;bus near-wrap 1|0|healthy|healthy|"
  "bus can0 traffic 500;bus can1 alone;config ${DEFAULT_SLOTS}02|0|healthy|quiet|"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r scenario status can0 can1 cause <<<"$entry"
  name="diagnose [${scenario:-quiet}]"
  set_buses "$scenario"
  run_ctl -p "$PORT" --json diagnose --seconds 1
  expect_rc "$name" "$status"
  expect_eq "$name: CAN0" "$(json_field 'd["channels"][0]["verdict"]')" "$can0"
  expect_eq "$name: CAN1" "$(json_field 'd["channels"][1]["verdict"]')" "$can1"
  expect_eq "$name: no restart" "$(json_field 'd["restarted"]')" False
  if [ -n "$cause" ]; then
    expect_eq "$name: likeliest cause" \
      "$(json_field '[c["likely"][0] for c in d["channels"] if c["verdict"] == "trouble"][-1]')" \
      "$cause"
  fi
done

# Past the wrap the changes go on: 800 frames a second, not four billion.
set_buses "bus traffic 800;bus near-wrap 1"
run_ctl -p "$PORT" --json diagnose --seconds 2
expect_eq "wrap: CAN0 RX about 1600" "$(json_field '1400 < d["can0"]["rx"]["change"] < 1800')" True
expect_eq "wrap: below where it started" "$(json_field 'd["can0"]["rx"]["value"] < 10000')" True

# The listening channel says what listening means.
set_buses "bus can0 traffic 500;bus can1 alone;config ${DEFAULT_SLOTS}02"
run_ctl -p "$PORT" diagnose --seconds 1
expect_contains "listening: said" "$OUT" "CAN1: quiet: no frames and no errors; it listens: it sends and acknowledges nothing"
expect_contains "listening: closing line" "$OUT" "No trouble found in 1 s."

# The text: each channel in words, the closing line names the channel in trouble.
set_buses "bus can0 traffic 500;bus can1 alone"
run_ctl -p "$PORT" diagnose --seconds 1
expect_rc "diagnose text" 4
expect_contains "text: CAN1" "$OUT" "CAN1: trouble: "
expect_contains "text: bus-off" "$OUT" " bus-off events, "
expect_contains "text: closing line" "$OUT" "Trouble found on CAN1 in 1 s."
expect_contains "text: progress on standard error" "$ERR" "Reading the counters for 1 s"

# A restart inside the reading: its changes count from zero, and it is said.
set_buses "bus traffic 800;counters 1000000 1000000 0 0 0 0 1000000 1000000 0 0 0 0;bus restart in 1"
run_ctl -p "$PORT" --json diagnose --seconds 2
expect_rc "restart inside diagnose" 0
expect_eq "restart: said" "$(json_field 'd["restarted"]')" True
expect_eq "restart: counted from zero" "$(json_field 'd["can0"]["rx"]["change"] < 1000000')" True

# A repeater that does not answer is a communication failure, not trouble.
set_buses "bus can1 alone;fault set silent code=03"
run_ctl -p "$PORT" diagnose --seconds 1
expect_rc "silent repeater" 1
expect_contains "silent repeater: why" "$ERR" "no valid reply to the status request"
sim_ctl fault clear all >/dev/null

# Several ports: one that could not be read at all is worse news than trouble on another's bus.
# A second simulator, silent, and a port that is not there, each beside trouble on this one.
tarvel_start_sim "$TARVEL_SIM" "$SIM_DIR/silent" --fault silent || exit 1
silent_sim=$TARVEL_SIM_PID
silent_port=$TARVEL_SIM_PTY
# other port | its exit status | the whole command's
while IFS='|' read -r other other_status status; do
  set_buses "bus can0 traffic 500;bus can1 alone"
  run_ctl -p "$PORT" -p "$other" --json diagnose --seconds 1
  expect_rc "diagnose beside $other" "$status"
  expect_eq "diagnose beside $other: each port's" \
    "$(json_field '[p["exit_status"] for p in d["ports"]]')" "[4, $other_status]"
done <<TABLE
$silent_port|1|1
$SIM_DIR/no-such-port|3|3
TABLE
tarvel_stop_process "$silent_sim"
set_buses ""

run_ctl -p "$PORT" diagnose --seconds 0
expect_rc "--seconds 0" 2
expect_contains "--seconds 0: why" "$ERR" "--seconds takes seconds greater than 0"
run_ctl -p "$PORT" diagnose --seconds 2d
expect_rc "--seconds 2d" 2
expect_contains "--seconds 2d: why" "$ERR" "--seconds takes seconds (1, 0.5, 2s or 500ms), not '2d'"
run_ctl -p "$PORT" diagnose --seconds 86401
expect_contains "--seconds too long: why" "$ERR" "--seconds takes at most 86400 seconds (a day)"
run_ctl -p "$PORT" --json diagnose --seconds 500ms
expect_rc "--seconds 500ms" 0
expect_eq "--seconds 500ms: two reads" "$(json_field 'd["reads"]')" 2

# --- status --watch in the model's words ------------------------------------------------------
set_buses "bus can0 traffic 500;bus can1 alone"
run_ctl -p "$PORT" status --watch 0.3 --count 2
expect_rc "watch" 0
expect_contains "watch: the words" "$OUT" "CAN1: trouble: "
expect_contains "watch: the likeliest cause" "$OUT" "likely alone on the bus"
expect_eq "watch: the configuration read once, then the counters" "$(sim_requests)" $'05\n03\n03'

set_buses "bus traffic 800;counters 1000000 1000000 0 0 0 0 1000000 1000000 0 0 0 0;bus restart in 1"
run_ctl -p "$PORT" --json status --watch 0.4 --count 5
expect_eq "watch json: one read restarted" "$(grep -c '"restarted": true' <<<"$OUT")" 1
restarted=$(grep '"restarted": true' <<<"$OUT")
expect_eq "watch json: counted from zero" \
  "$(OUT=$restarted json_field 'd["can0"]["rx"]["change"] == d["can0"]["rx"]["value"]')" True

finish
