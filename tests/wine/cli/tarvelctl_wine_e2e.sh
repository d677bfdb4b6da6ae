#!/usr/bin/env bash
# tarvelctl.exe under wine64 against the native tarvel-sim, whose pseudo-terminal is mapped as COM7
# of the build's wine prefix: the version and update cases of the native end-to-end tests.
#   tarvelctl_wine_e2e.sh SOURCE_DIR WINEPREFIX TARVELCTL_EXE TARVEL_SIM CARRIED_IMAGE_FILE
set -uo pipefail
tarvelctl_exe=$3
CARRIED_IMAGE=$5
# shellcheck source=wine_sim_session.sh
source "$1/tests/wine/cli/wine_sim_session.sh"
wine_sim_session "$2" "$4"

sim_start --save-image "$SIM_DIR/received.bin"
tarvel_wine_map_com 7 "$SIM_PTY"
TARVELCTL=(tarvel_wine "$tarvelctl_exe")
PORT=COM7

run_ctl -p "$PORT" version
expect_rc "version" 0
expect_eq "version text" "$OUT" "Version 1.3"
expect_eq "version request" "$(sim_requests)" "01"

sim_ctl reset >/dev/null
sim_ctl version 2.10 >/dev/null
TARVEL_PORT=$PORT run_ctl --json version
expect_eq "version json from TARVEL_PORT" "$OUT" '{"port": "COM7", "major": 2, "minor": 10, "text": "Version 2.10"}'

sim_ctl reset >/dev/null
sim_ctl fault set silent >/dev/null
run_ctl -p "$PORT" version
expect_rc "silent device" 1
expect_eq "silent device: three sends" "$(sim_requests)" $'01\n01\n01'

run_ctl -p COM9 version
expect_rc "port that cannot be opened" 3
# The reason is the system's text for the error (wine's wording may differ from Windows').
expect_contains "port open failure carries a reason" "$ERR" "tarvelctl: Serial port open failure: COM9: "

sim_ctl reset >/dev/null
STDIN_TEXT=$'y\n' run_ctl -p "$PORT" update
expect_rc "update without --yes, not interactive" 2
expect_eq "not interactive message" "$ERR" "tarvelctl: not interactive: pass --yes"
expect_eq "nothing sent when not interactive" "$(sim_requests)" ""
run_ctl versoin
expect_eq "misspelled command" "$ERR" "tarvelctl: 'versoin' is not a command; did you mean 'version'?"

sim_ctl reset >/dev/null
run_ctl -p "$PORT" update --yes
expect_rc "update" 0
expect_contains "update outcome" "$OUT" "Update complete (13,597 bytes"
if cmp -s "$SIM_DIR/received.bin" "$CARRIED_IMAGE"; then report ok; else
  report fail "the image the simulator received differs from the carried one"
fi
expect_eq "update exchanges: version, 29, version" "$(sim_requests | wc -l)" 31
expect_eq "progress lines" "$(grep -c '^Writing: ' <<<"$ERR")" 10
expect_eq "progress end" "$(grep '^Writing: ' <<<"$ERR" | tail -n 1)" "Writing: 100 % (13,597 of 13,597 bytes)"

sim_ctl reset >/dev/null
sim_ctl fault set silent block=5120 >/dev/null
run_ctl -p "$PORT" update --yes
expect_rc "failed block" 1
expect_contains "failed block message" "$ERR" "The update stopped after 5,120 of 13,597 bytes"
expect_eq "failed block: version, 1 + 10 + 3 requests" "$(sim_requests | wc -l)" 15

sim_ctl reset >/dev/null
sim_ctl fault set wrong-code 7F code=13 >/dev/null
run_ctl -p "$PORT" update --yes
expect_rc "refused end" 1
expect_contains "refused end message" "$ERR" "did not accept the end of the update"

finish
