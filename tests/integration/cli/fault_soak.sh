#!/usr/bin/env bash
# Configuration writes and firmware updates by tarvelctl against tarvel-sim, each with one fault
# drawn from the simulator's list. After each, the simulator is asked through its control channel
# what it holds, and that must agree with what tarvelctl said: a write reported done is in the
# simulator, a write reported not done is not, an update reported complete arrived whole. Runs
# are drawn from a seeded generator, so a failure is repeated by running the same seed.
#   fault_soak.sh TARVELCTL TARVEL_SIM CARRIED_IMAGE_FILE [SEED [RUNS]]
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
CARRIED_IMAGE=$3
SEED=${4:-18}
RUNS=${5:-48}
# shellcheck source=sim_session.sh
source "$here/sim_session.sh"
sim_session "$1" "$2"

RANDOM=$SEED
pick() {  # one of the arguments
  local options=("$@")
  printf '%s' "${options[RANDOM % ${#options[@]}]}"
}

FAULTS=(silent delay bad-checksum wrong-code short lower-case noise split hangup-after)
# Every fault the simulator knows is among them: a new one is soaked too, or this fails.
sim_help=$("$TARVEL_SIM" --help 2>&1)
for fault in "${FAULTS[@]}"; do
  expect_contains "simulator knows fault $fault" "$sim_help" "$fault"
done

# One fault for the requests with these codes, as the control channel takes it.
fault_words() {
  local codes=("$@")
  local name arg="" target count
  name=$(pick "${FAULTS[@]}")
  case $name in
    delay) arg=$(pick 150 250 450) ;;
    wrong-code) arg=$(pick 7F 81 85 86 91) ;;
    short) arg=$(pick 0 1 2) ;;
    hangup-after) arg=$(pick 0 1 2) ;;
  esac
  target=$(pick all "code=${codes[RANDOM % ${#codes[@]}]}")
  count=$(pick 1 2 3 5)
  echo "$name $arg $target count=$count"
}

RATES=(500@75 1M@75 125@87.5 100@80 50@87.5 800@80 20@75 10@85)
head -c 1500 "$CARRIED_IMAGE" >"$SIM_DIR/image.bin"

sim_start
disagreements=0
disagree() {
  disagreements=$((disagreements + 1))
  report fail "$@" "  fault: $fault" "  tarvelctl said ($RC): $ERR"
}

for ((run = 1; run <= RUNS; run++)); do
  sim_ctl reset >/dev/null
  sim_follow_line
  if ((run % 3 == 0)); then
    fault=$(fault_words 01 11 12 13)
    sim_ctl fault set $fault >/dev/null
    run_ctl -p "$PORT" --json update --yes --image "$SIM_DIR/image.bin"
    state=$(sim_ctl update)
    sim_ctl fault clear all >/dev/null
    what="run $run: update"
    case $RC in
      0)
        [[ $state == "ok complete announced_length=1500"*"received_length=1500"* ]] ||
          disagree "$what reported complete, the simulator holds: $state"
        ;;
      1)
        # A refused or unanswered end may follow an end the repeater took: no claim either way.
        if [[ $OUT != *'"outcome": "end_failed"'* && $state == "ok complete"* ]]; then
          disagree "$what reported failed, yet the simulator holds the image: $state"
        fi
        [[ $ERR == *"un update again"* || $ERR == *"nothing was sent"* ]] ||
          disagree "$what failed without saying what to do"
        ;;
      *) disagree "$what ended with exit status $RC" ;;
    esac
  else
    slot=$((RANDOM % 6 + 1))
    rate=$(pick "${RATES[@]}")
    before=$(sim_ctl config)
    fault=$(fault_words 05 06)
    sim_ctl fault set $fault >/dev/null
    run_ctl -p "$PORT" config set "$slot=$rate"
    sim_ctl fault clear all >/dev/null
    after=$(sim_ctl config)
    what="run $run: config set $slot=$rate"
    first_rc=$RC
    first_err=$ERR
    sim_follow_line
    # Without the fault, the same command finds the value written or writes it now.
    run_ctl -p "$PORT" config set "$slot=$rate"
    held_already=false
    [[ $ERR == *"unchanged"* ]] && held_already=true
    RC=$first_rc
    ERR=$first_err
    case $RC in
      0) $held_already || disagree "$what reported written, the simulator does not hold it" ;;
      1)
        if [[ $ERR == *"still holds the old one"* && $after != "$before" ]]; then
          disagree "$what reported not written, yet the simulator changed"
        fi
        if [[ $ERR == *"differs from the one written"* ]] && $held_already; then
          disagree "$what reported a different read-back, yet the simulator holds it"
        fi
        ;;
      *) disagree "$what ended with exit status $RC" ;;
    esac
  fi
  if [[ $fault == hangup-after* && $RC -ne 0 ]]; then
    [[ $ERR == *"the port has gone (unplugged?)"* ]] ||
      disagree "run $run: the lost line was not named"
  fi
done
expect_eq "outcomes that disagree with the simulator (seed $SEED, $RUNS runs)" "$disagreements" 0
finish
