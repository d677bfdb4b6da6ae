#!/usr/bin/env bash
# tarvelctl's timings judged against a bus, end to end: timings with a bus, --suitable and --best,
# config with a verdict per slot, config set refusing a slot that does not suit (and --force),
# config set SLOT=RATE taking the best codes, and the buses kept by config export and judged by
# config apply. Against tarvel-sim over a pseudo-terminal.
#   tarvelctl_bus_e2e.sh TARVELCTL TARVEL_SIM
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=sim_session.sh
source "$here/sim_session.sh"
sim_session "$1" "$2"

sim_start

# --- timings with a bus (no port) -------------------------------------------------------------
# 500 kbit/s at 87 %: 16 quanta of 125 ns, 13 before the sample point. On 100 m of 5 ns/m with
# 250 ns nodes the round trip takes exactly 12 of them; on 110 m all 13.
run_ctl timings --rate 500k --bus-length 100m
expect_rc "timings on 100 m" 0
expect_contains "timings header" "$OUT" "error  tolerance  longest  verdict"
expect_contains "87 % suits 100 m" "$OUT" \
  "5/4/7/1        500000.0   +0.000 %    ±0.24 %  100.0 m  suits"
expect_contains "81 % has no buffer left" "$OUT" \
  "5/3/7/2        500000.0   +0.000 %       ±0 %   87.5 m  no: the round trip needs 12 quanta up to the sample point and the timing has 12: none left to resynchronise"
run_ctl timings --rate 500k --sample-point 87 --bus-length 110m
expect_contains "87 % on 110 m" "$OUT" \
  "no: the round trip needs 13 quanta up to the sample point and the timing has 13: none left to resynchronise"
# The table's 10 kbit/s at 55 % runs at 10.417 kbit/s.
run_ctl timings --rate 10 --sample-point 55 --bus-length 10m
expect_contains "rate off" "$OUT" "no: rate 4.2 % off"
run_ctl timings --rate 1M --sample-point 87 --bus-length 0m --oscillator 0.35%
expect_contains "oscillators" "$OUT" "no: tolerates ±0.31 %, the bus needs ±0.35 %"

run_ctl --json timings --rate 500 --sample-point 87 --bus-length 100m --cable-delay 5ns/m \
  --node-delay 250ns --sjw 1 --oscillator 0.1%
expect_rc "timings json" 0
expect_contains "timings json bus" "$OUT" \
  '"bus": {"propagation_needed_tq": 12, "phase_buffer_tq": 1, "sjw_tq": 1, "tolerance_pct": 0.2427, "needed_pct": 0.1000, "max_bus_length_m": 100.0, "suits": true, "reason": "tolerates ±0.24 %, the bus needs ±0.10 %"}'
run_ctl --json timings --rate 500
expect_not_contains "no bus, no bus field" "$OUT" '"bus"'

run_ctl timings --rate 500k --bus-length 100m --suitable
expect_eq "suitable lists one" "$(grep -c ' suits$' <<<"$OUT")" 1
expect_not_contains "suitable lists no misfit" "$OUT" "no: "
run_ctl timings --rate 1M --bus-length 40m --suitable
expect_rc "nothing suits 40 m at 1 Mbit/s" 2
expect_contains "nothing suits message" "$ERR" "no entry of 1000 kbit/s that suits this bus"

# --best: every code combination, not only the table's picks.
run_ctl timings --best --rate 10 --sample-point 66
expect_rc "best without a bus" 0
expect_contains "best without a bus says so" "$ERR" "no bus described (--bus-length): judged on a 0 m bus"
expect_contains "best exact codes" "$OUT" "199/6/7/7       10000.0   +0.000 %"
run_ctl --json timings --best --rate 500k --bus-length 60m
expect_contains "best json" "$OUT" '{"best": {"bit_rate_kbps": 500, "sample_point_pct": 87, "real_sample_point_pct": 87.5, "prescaler": 5, "seg_a": 4, "seg_b": 7, "seg_c": 1,'
expect_contains "best json bus" "$OUT" '"suits": true'
run_ctl timings --best --rate 500k --bus-length 200m
expect_rc "best nearest miss" 0
expect_contains "nearest miss said" "$ERR" "nothing at 500 kbit/s suits this bus; the nearest miss"
expect_contains "nearest miss marked" "$OUT" "no: the round trip needs 20 quanta"
run_ctl timings --best --rate 500k --sample-point 80 --bus-length 60m
expect_rc "best at a sample point the rate lacks" 2
expect_contains "sample point lacking" "$ERR" "no sample point of 80 % at 500 kbit/s"

# Units: left out, wrong, too fine; a figure without a length.
for args in "--bus-length 80|'80' has no unit: 80m?" \
            "--bus-length 80m --cable-delay 5|--cable-delay: '5' has no unit: 5ns/m?" \
            "--bus-length 80m --node-delay 250|--node-delay: '250' has no unit: 250ns?" \
            "--bus-length 80m --oscillator 0.1|--oscillator: '0.1' has no unit: 0.1%?" \
            "--bus-length 80ft|'80ft': the unit is one of m, km, mm" \
            "--bus-length 1.2345m|'1.2345m' is finer than 1 mm" \
            "--bus-length 80m --sjw 5|the SJW is 1 to 4 quanta" \
            "--sjw 2|--sjw describes a bus: give its length too (--bus-length 40m)"; do
  IFS='|' read -r options message <<<"$args"
  # shellcheck disable=SC2086
  run_ctl timings --rate 500 $options
  expect_rc "timings $options" 2
  expect_contains "timings $options" "$ERR" "$message"
done

# --- config with a bus: each slot's verdict ----------------------------------------------------
sim_ctl reset >/dev/null
sim_ctl config "05030702 $DEFAULT_SLOT$DEFAULT_SLOT$DEFAULT_SLOT$DEFAULT_SLOT$DEFAULT_SLOT 00" >/dev/null
run_ctl -p "$PORT" config --bus-length 100m
expect_rc "config with a bus" 0
expect_contains "config slot 1 misfit" "$OUT" \
  $'\n   1     500    81   81.2 %   125.0      16     4        8        3  5/3/7/2         ±0 %   87.5 m  no: the round trip needs 12 quanta'
expect_eq "config default slots suit" "$(grep -c '15/3/3/2 .* suits$' <<<"$OUT")" 5
run_ctl -p "$PORT" --json config --bus-length 100m
expect_contains "config json bus" "$OUT" '"text": "500 kbit/s at 81 %", "bus": {"propagation_needed_tq": 12, "phase_buffer_tq": 0,'

# --- config set: refused, forced, best codes ---------------------------------------------------
sim_ctl reset >/dev/null
run_ctl -p "$PORT" config set 1=500@81 --bus-length 100m
expect_rc "config set misfit refused" 2
expect_contains "config set misfit reason" "$ERR" \
  "slot 1: 500 kbit/s at 81 % does not suit the bus: the round trip needs 12 quanta up to the sample point and the timing has 12: none left to resynchronise; nothing was written (--force writes it anyway)"
expect_eq "config set misfit: nothing sent" "$(sim_requests)" ""
run_ctl -p "$PORT" config set 1=500@81 --bus-length 100m --force
expect_rc "config set forced" 0
expect_eq "config set forced stored" "$(sim_ctl config)" \
  "ok 8505030702${DEFAULT_SLOT}${DEFAULT_SLOT}${DEFAULT_SLOT}${DEFAULT_SLOT}${DEFAULT_SLOT}00"

sim_ctl reset >/dev/null
run_ctl -p "$PORT" config set 1=500k 3=1M --bus-length 20m
expect_rc "config set best codes" 0
expect_contains "best codes said" "$ERR" "best codes for 500 kbit/s on 20 m of 5 ns/m cable, nodes 250 ns, SJW 1, oscillators ±0.1 %: slot 1: 5/4/7/1, sample point 87.5 % (the one nearest CiA's 87.5 % that suits), tolerates ±0.31 %, the bus needs ±0.10 %, up to 100.0 m"
# On 20 m no 75 % timing of 1 Mbit/s leaves a quantum after the round trip: 87.5 % suits.
expect_contains "best codes away from CiA said" "$ERR" "slot 3: 2/4/7/1, sample point 87.5 % (the one nearest CiA's 75 % that suits)"
expect_eq "best codes stored" "$(sim_ctl config)" \
  "ok 8505040701${DEFAULT_SLOT}02040701${DEFAULT_SLOT}${DEFAULT_SLOT}${DEFAULT_SLOT}00"
run_ctl -p "$PORT" config set 1=500k
expect_rc "SLOT=RATE without a bus" 2
expect_contains "SLOT=RATE without a bus says how" "$ERR" "SLOT=RATE without a sample point takes the best codes for a bus (--bus-length 40m)"
run_ctl -p "$PORT" config set 1=500k --bus-length 200m
expect_rc "nothing suits 200 m" 2
expect_contains "nothing suits 200 m said" "$ERR" "slot 1: nothing at 500 kbit/s suits the bus; the nearest miss, 5/4/7/1"

# --- config export keeps the bus; config apply judges against it ------------------------------
sim_ctl reset >/dev/null
FILE=$SIM_DIR/config.json
run_ctl -p "$PORT" config export "$FILE"
expect_rc "export without a bus" 0
expect_contains "export without a bus: version 1" "$(cat "$FILE")" '"version": 1,'
expect_not_contains "export without a bus: no buses" "$(cat "$FILE")" '"buses"'
sim_ctl config "05030702 $DEFAULT_SLOT$DEFAULT_SLOT$DEFAULT_SLOT$DEFAULT_SLOT$DEFAULT_SLOT 00" >/dev/null
run_ctl -p "$PORT" config export "$FILE" --bus-length 100m
expect_rc "export with a bus" 0
expect_contains "export with a bus: version 2" "$(cat "$FILE")" '"version": 2,'
expect_contains "export with a bus: the bus" "$(cat "$FILE")" '"length_mm": 100000,'
expect_contains "export shows verdicts" "$OUT" "no: the round trip needs 12 quanta"
sim_ctl reset >/dev/null
run_ctl -p "$PORT" config apply "$FILE"
expect_rc "apply refuses the misfit" 2
expect_contains "apply refusal" "$ERR" "config.json: slot 1: 500 kbit/s at 81 % does not suit the bus"
expect_eq "apply refused: nothing sent" "$(sim_requests)" ""
run_ctl -p "$PORT" config apply "$FILE" --bus-length 50m
expect_rc "apply on a shorter bus" 0
expect_eq "apply stored" "$(sim_ctl config)" \
  "ok 8505030702${DEFAULT_SLOT}${DEFAULT_SLOT}${DEFAULT_SLOT}${DEFAULT_SLOT}${DEFAULT_SLOT}00"
sim_ctl reset >/dev/null
run_ctl -p "$PORT" config apply "$FILE" --force
expect_rc "apply forced" 0
expect_contains "apply forced note" "$ERR" "(written: --force)"

finish
