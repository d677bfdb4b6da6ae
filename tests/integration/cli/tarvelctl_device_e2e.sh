#!/usr/bin/env bash
# tarvelctl's reading and configuring commands against tarvel-sim over a pseudo-terminal, with the
# requests that reached the simulator read back from its control channel.
#   tarvelctl_device_e2e.sh TARVELCTL TARVEL_SIM PROJECT_VERSION
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
PROJECT_VERSION=$3
# shellcheck source=sim_session.sh
source "$here/sim_session.sh"
sim_session "$1" "$2"

sim_start

# --- version --------------------------------------------------------------------------------
run_ctl -p "$PORT" version
expect_rc "version" 0
expect_eq "version text" "$OUT" "Version 1.3"
expect_eq "version request" "$(sim_requests)" "01"

sim_ctl reset >/dev/null
sim_ctl version 0.255 >/dev/null
TARVEL_PORT=$PORT run_ctl version --json
expect_rc "version from TARVEL_PORT" 0
expect_eq "version json" "$OUT" '{"port": "'"$PORT"'", "major": 0, "minor": 255, "text": "Version 0.255"}'

# --- status ---------------------------------------------------------------------------------
sim_ctl reset >/dev/null
sim_ctl counters 258 -1 -2147483648 3 4 5 6 7 8 9 10 0x7FFFFFFF >/dev/null
run_ctl -p "$PORT" status
expect_rc "status" 0
expect_contains "status CAN0 TX" "$OUT" "CAN0 TX count                  258"
# Unsigned 32-bit: what the repeater counted, not a negative number.
expect_contains "status CAN0 RX" "$OUT" "CAN0 RX count           4294967295"
expect_contains "status CAN0 Error" "$OUT" "CAN0 Error count        2147483648"
expect_contains "status CAN1 RX Warning" "$OUT" "CAN1 RX Warning count   2147483647"
expect_eq "status request" "$(sim_requests)" "03"
run_ctl -p "$PORT" --json status
expect_contains "status json" "$OUT" '"can1": {"tx": 6, "rx": 7, "error": 8, "bus_off": 9, "tx_warning": 10, "rx_warning": 2147483647}'
expect_contains "status json unsigned" "$OUT" '{"port": "'"$PORT"'", "can0": {"tx": 258, "rx": 4294967295, "error": 2147483648,'

# --- config ---------------------------------------------------------------------------------
sim_ctl reset >/dev/null
run_ctl -p "$PORT" config
expect_rc "config" 0
# Each slot: rate, sample point and real sample point, time quantum, quanta per bit, the
# propagation and phase segments, the codes.
expect_eq "config slots at power-on" \
  "$(grep -c '^   [1-6]     250    75   75.0 %   333.3      12     4        4        3  15/3/3/2$' <<<"$OUT")" 6
expect_contains "config flags" "$OUT" $'CAN0 listen mode  off\nCAN1 listen mode  off'
sim_ctl config "00000000 FFFFFFFF $DEFAULT_SLOT$DEFAULT_SLOT$DEFAULT_SLOT$DEFAULT_SLOT 03" >/dev/null
run_ctl -p "$PORT" config
expect_contains "config codes 00" "$OUT" $'\n   1   12000    75   75.0 %    20.8       4     1        1        1  0/0/0/0\n'
expect_contains "config codes FF" "$OUT" $'\n   2       0    66   66.7 %  5333.3     769   256      256      256  255/255/255/255\n'
expect_contains "config both flags" "$OUT" $'CAN0 listen mode  on\nCAN1 listen mode  on'
expect_eq "config request" "$(sim_requests)" $'05\n05'

# --- config set: read, write, read back ------------------------------------------------------
sim_ctl reset >/dev/null
run_ctl -p "$PORT" config set 2=500@75 6=125@87 --listen can1
expect_rc "config set" 0
# 500 and 125 kbit/s take the segment codes of 1000 kbit/s at the same sample point.
expect_eq "config set requests" "$(sim_requests)" \
  $'05\n06'"${DEFAULT_SLOT}05020703${DEFAULT_SLOT}${DEFAULT_SLOT}${DEFAULT_SLOT}17040701"$'02\n05'
expect_contains "config set shows slot 2" "$OUT" $'\n   2     500    75   75.0 %'
expect_contains "config set shows slot 6" "$OUT" $'\n   6     125    87   87.5 %'
expect_contains "config set listen" "$OUT" $'CAN0 listen mode  off\nCAN1 listen mode  on'
expect_eq "config stored" "$(sim_ctl config)" \
  "ok 85${DEFAULT_SLOT}05020703${DEFAULT_SLOT}${DEFAULT_SLOT}${DEFAULT_SLOT}1704070102"

# Values the repeater already holds are not written again; the read tells.
sim_ctl reset >/dev/null
run_ctl -p "$PORT" config default
expect_rc "config default unchanged" 0
expect_contains "config default unchanged message" "$ERR" "unchanged"
expect_eq "config default unchanged: read only" "$(sim_requests)" "05"
run_ctl -p "$PORT" config set 2=500@75 --listen can1
sim_ctl reset >/dev/null
sim_ctl config "${DEFAULT_SLOT}05020703${DEFAULT_SLOT}${DEFAULT_SLOT}${DEFAULT_SLOT}${DEFAULT_SLOT}02" >/dev/null
run_ctl -p "$PORT" --json config set 2=500@75 --listen can1
expect_rc "config set unchanged" 0
expect_contains "config set unchanged message" "$ERR" "unchanged"
expect_contains "config set unchanged json" "$OUT" '{"port": "'"$PORT"'", "written": false, "slots": ['
expect_eq "config set unchanged: read only" "$(sim_requests)" "05"

# Rates with k and M, real sample points with decimals; a rate far from its nominal one is
# written with a warning.
sim_ctl reset >/dev/null
run_ctl -p "$PORT" config set 1=500k@75 2=1M@75 3=125@87.5 4=11@87
expect_rc "config set with suffixes and decimals" 0
expect_contains "config set 500k" "$OUT" $'\n   1     500    75   75.0 %'
expect_contains "config set 1M" "$OUT" $'\n   2    1000    75   75.0 %'
expect_contains "config set 87.5" "$OUT" $'\n   3     125    87   87.5 %'
expect_eq "config set warning" "$ERR" \
  "tarvelctl: warning: slot 4: 11 kbit/s at 87 % really runs at 11718.750 bit/s (+6.534 %)"
sim_ctl reset >/dev/null
run_ctl -p "$PORT" config set 1=1000@80.5
expect_rc "config set unreachable decimal sample point" 2
expect_eq "nothing sent for a decimal sample point the table lacks" "$(sim_requests)" ""

# Listen modes exclude each other: can0 clears can1.
run_ctl -p "$PORT" --json config set --listen can0
expect_rc "config set listen only" 0
expect_contains "config set listen json" "$OUT" '"listen_can0": true, "listen_can1": false'
# "off", as config shows the mode, and the same mode given twice.
run_ctl -p "$PORT" --json config set --listen off --listen none
expect_rc "config set listen off" 0
expect_contains "config set listen off json" "$OUT" '"listen_can0": false, "listen_can1": false'

# A pair the table does not hold is refused before anything is sent.
sim_ctl reset >/dev/null
run_ctl -p "$PORT" config set 1=116@75
expect_rc "config set unreachable rate" 2
expect_eq "unreachable rate message" "$ERR" \
  "tarvelctl: '1=116@75': no bit rate of 116 kbit/s can be set; nearest: 115 or 117"
run_ctl -p "$PORT" config set 1=1000@80
expect_rc "config set unreachable sample point" 2
expect_contains "unreachable sample point message" "$ERR" "nearest: 75 % or 81 %"
run_ctl -p "$PORT" config set 1=250@75 --listen both
expect_rc "config set bad listen mode" 2
run_ctl -p "$PORT" config set
expect_rc "config set without changes" 2
expect_eq "nothing sent for refused arguments" "$(sim_requests)" ""

# --- config default -------------------------------------------------------------------------
sim_ctl config "00000000 00000000 00000000 00000000 00000000 00000000 01" >/dev/null
run_ctl -p "$PORT" config default
expect_rc "config default" 0
expect_eq "config default requests" "$(sim_requests)" $'05\n06'"${DEFAULT_SLOTS}"$'00\n05'
expect_eq "config default slots" "$(grep -c '^   [1-6]     250    75   75.0 %' <<<"$OUT")" 6

# --- failures -------------------------------------------------------------------------------
sim_ctl reset >/dev/null
sim_ctl fault set silent >/dev/null
start_ns=$(date +%s%N)
run_ctl -p "$PORT" version
elapsed_ms=$((($(date +%s%N) - start_ns) / 1000000))
expect_rc "silent device" 1
expect_contains "silent device message" "$ERR" "tarvelctl: Communication failure"
expect_eq "silent device: three sends" "$(sim_requests)" $'01\n01\n01'
if [ "$elapsed_ms" -lt 550 ]; then
  report fail "silent device gave up after $elapsed_ms ms, before three 200 ms windows"
else
  report ok
fi
run_ctl -p "$PORT" --json status
expect_rc "silent device json" 1
expect_contains "silent device json document" "$OUT" '"exit_status": 1}'
run_ctl -p "$PORT" config default
expect_rc "config default on a silent device" 1
expect_eq "config default sends no write without a read" "$(sim_requests | grep -c '^06')" 0

sim_ctl reset >/dev/null
sim_ctl fault set wrong-code 83 code=01 >/dev/null
run_ctl -p "$PORT" version
expect_rc "reply with the counters' code" 1
sim_ctl reset >/dev/null
sim_ctl fault set short code=01 >/dev/null
run_ctl -p "$PORT" version
expect_rc "version reply one byte short" 1
sim_ctl reset >/dev/null
sim_ctl fault set short 25 code=05 >/dev/null
run_ctl -p "$PORT" config
expect_rc "configuration reply one byte short" 1
sim_ctl reset >/dev/null
sim_ctl fault set wrong-code code=06 >/dev/null
run_ctl -p "$PORT" config set 1=500@75
# The answers carry the request's own code, never the reply's: the read-back shows the write took.
expect_rc "write not acknowledged, yet taken" 0
expect_contains "write not acknowledged: the read-back decides" "$ERR" \
  "the read-back shows the configuration written"
expect_eq "read back after an unanswered write" "$(sim_requests | tail -n 1 | cut -c1-2)" "05"

# --- port errors: the system's reason ------------------------------------------------------
sim_ctl reset >/dev/null
run_ctl -p "$SIM_DIR/no-such-port" version
expect_rc "port that cannot be opened" 3
expect_eq "port open message" "$ERR" \
  "tarvelctl: Serial port open failure: $SIM_DIR/no-such-port: No such file or directory"
: >"$SIM_DIR/plain-file"
run_ctl -p "$SIM_DIR/plain-file" --json version
expect_rc "not a serial port" 3
expect_eq "not a serial port json" "$OUT" \
  '{"port": "'"$SIM_DIR/plain-file"'", "error": "Serial port open failure: '"$SIM_DIR/plain-file"': not a serial port", "exit_status": 3}'
# This shell holds the port with the lock another opener would take.
exec {holder_fd}<"$PORT"
flock -n "$holder_fd"
run_ctl -p "$PORT" version
expect_rc "port held by another program" 3
expect_eq "port held message" "$ERR" "tarvelctl: Serial port open failure: $PORT: in use by another program"
exec {holder_fd}<&-
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
  # An unprivileged user that may not open the pseudo-terminal, like a user outside dialout.
  run_ctl_as_nobody() {
    local err_file="$SIM_DIR/ctl.err"
    OUT=$(setpriv --reuid=65534 --regid=65534 --clear-groups "${TARVELCTL[@]}" "$@" 2>"$err_file")
    RC=$?
    ERR=$(cat "$err_file")
  }
  run_ctl_as_nobody -p "$PORT" version
  expect_rc "permission denied" 3
  expect_eq "permission denied message" "$ERR" \
    "tarvelctl: Serial port open failure: $PORT: Permission denied (serial ports belong to the dialout group: sudo usermod -aG dialout \$USER, then log in again)"
fi
expect_eq "nothing reached the repeater from failed opens" "$(sim_requests)" ""

# --- results that cannot be written --------------------------------------------------------
"${TARVELCTL[@]}" timings >/dev/full 2>"$SIM_DIR/full.err"
RC=$?
expect_rc "timings into a full disk" 1
expect_contains "full disk message" "$(cat "$SIM_DIR/full.err")" "cannot write the results to standard output"
sim_ctl reset >/dev/null
"${TARVELCTL[@]}" -p "$PORT" version >&- 2>"$SIM_DIR/closed.err"
RC=$?
expect_rc "version with standard output closed" 1
# The port must not have become standard output: only the request went out.
expect_eq "closed standard output: the line carried the request only" "$(sim_requests)" "01"

# --- the command line ----------------------------------------------------------------------
TARVEL_PORT= run_ctl version
expect_rc "no port" 2
run_ctl -p "$PORT" frobnicate
expect_rc "unknown command" 2
run_ctl versoin
expect_rc "misspelled command" 2
expect_eq "misspelled command message" "$ERR" "tarvelctl: 'versoin' is not a command; did you mean 'version'?"
run_ctl config sett 1=250@75
expect_eq "misspelled nested command" "$ERR" "tarvelctl: 'sett' is not a command; did you mean 'config set'?"
run_ctl --json bogus
expect_rc "unknown command json" 2
expect_contains "unknown command json document" "$OUT" '"error": "'"'bogus'"' is not a command; commands: ports, version'
run_ctl --json timings --rate abc
expect_rc "bad rate json" 2
expect_eq "bad rate json document" "$OUT" \
  '{"port": null, "error": "--rate: '"'abc'"' is not a bit rate (for instance 500, 500k or 1M)", "exit_status": 2}'
run_ctl --json timings --max-error lots
expect_rc "bad number json" 2
expect_contains "bad number json document" "$OUT" '"exit_status": 2}'
run_ctl --version
expect_rc "--version" 0
expect_eq "--version text" "$OUT" "tarvelctl $PROJECT_VERSION"
run_ctl help
expect_rc "help" 0
expect_contains "help lists the commands" "$OUT" "timings"
run_ctl help config set
expect_contains "help of a nested command" "$OUT" "SLOT=RATE@SAMPLE_POINT"
run_ctl timings --rate 250 --sample-point 75 --json
expect_rc "timings offline" 0
expect_contains "timings json" "$OUT" '"bit_rate_kbps": 250, "sample_point_pct": 75'
run_ctl timings --rate 1M --sample-point 87.5
expect_rc "timings with suffix and decimal" 0
expect_eq "timings 1M at 87.5 %" "$(tail -n +2 <<<"$OUT" | awk '{print $1, $2}')" "1000 87"
run_ctl timings --rate 11 --max-error 1
expect_rc "timings within 1 %" 0
# The error column, without its sign: every entry listed is within 1 %, and some are listed.
errors=$(tail -n +2 <<<"$OUT" | awk '{e = $(NF - 1); sub(/^[+-]/, "", e); print e}')
expect_eq "timings within 1 %: entries over the limit" "$(awk '$1 > 1' <<<"$errors")" ""
expect_eq "timings within 1 %: some entries" "$([ -n "$errors" ] && echo yes)" yes

finish
