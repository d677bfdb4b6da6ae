#!/usr/bin/env bash
# tarvelctl.exe station under wine64, units known by their USB serial numbers on the port list
# it polls: adapters are plugged in and pulled out by changing the prefix's registry as Windows
# does (a SERIALCOMM value for the port, and the device's record under Enum\USB, where SetupAPI
# finds its instance id "USB\VID_0403&PID_6001\SERIAL" and its port name). Both adapters'
# ports are the native tarvel-sim's pseudo-terminal, never plugged in at once.
#   tarvelctl_station_wine_e2e.sh SOURCE_DIR WINEPREFIX TARVELCTL_EXE TARVEL_SIM IMAGE CONFIG
set -uo pipefail
tarvelctl_exe=$3
image=$5
config=$6
enum_key='HKLM\System\CurrentControlSet\Enum\USB\VID_0403&PID_6001'
serialcomm='HKLM\HARDWARE\DEVICEMAP\SERIALCOMM'
station_pid=
wine_sim_on_end() {
  [ -n "$station_pid" ] && kill "$station_pid" 2>/dev/null
  # Enum is not volatile: the prefix keeps it unless it is taken away.
  tarvel_wine_reg delete "$enum_key" /f || true
}
# shellcheck source=wine_sim_session.sh
source "$1/tests/wine/cli/wine_sim_session.sh"
wine_sim_session "$2" "$4"

# plug SERIAL N: adapter SERIAL appears as COMN; unplug SERIAL N: it goes.
plug() {
  tarvel_wine_reg add "$enum_key\\$1" /v ClassGUID /d '{4D36E978-E325-11CE-BFC1-08002BE10318}' /f &&
    tarvel_wine_reg add "$enum_key\\$1\\Device Parameters" /v PortName /d "COM$2" /f &&
    tarvel_wine_reg add "$serialcomm" /v "\\Device\\VCP$2" /d "COM$2" /f
}
unplug() {
  tarvel_wine_reg delete "$serialcomm" /v "\\Device\\VCP$2" /f &&
    tarvel_wine_reg delete "$enum_key\\$1" /f
}
records() { [ -f "$SIM_DIR/records.jsonl" ] && wc -l <"$SIM_DIR/records.jsonl" || echo 0; }
wait_records() {
  local deadline=$((SECONDS + 60))
  while [ "$(records)" -lt "$1" ] && [ $SECONDS -lt $deadline ] && kill -0 "$station_pid" 2>/dev/null; do
    sleep 0.1
  done
  [ "$(records)" -ge "$1" ]
}

tarvel_wine_reg delete "$enum_key" /f || true
# A port with no USB adapter behind it, which the profile's filter leaves alone.
tarvel_wine_set_serialcomm 'Bare=COM23'
sim_start
# A unit on the fixture: the simulator in its power-on state (1.3), and knowing the image as 1.4,
# the version its manifest names, which it runs once the image has been written.
new_unit() {
  sim_ctl reset >/dev/null
  sim_ctl image-version "$image" 1.4 >/dev/null
}
tarvel_wine_map_com 21 "$SIM_PTY"
tarvel_wine_map_com 22 "$SIM_PTY"
cp "$image" "$SIM_DIR/image.bin"
cp "$config" "$SIM_DIR/line.json"
printf '{"image": "image.bin", "version": "1.4", "size": %d, "sha256": "%s"}\n' \
  "$(stat -c %s "$image")" "$(sha256sum "$image" | cut -d ' ' -f 1)" >"$SIM_DIR/image.manifest.json"
cat >"$SIM_DIR/station.json" <<'JSON'
{"format": "tarvel-station", "version": 1, "station": "wine bench", "unit_id": "usb-serial",
 "port_filter": "usb:0403:6001", "serial_prefix": "TARVEL", "manifest": "image.manifest.json",
 "config": "line.json", "record": "records.jsonl"}
JSON

tarvel_wine "$tarvelctl_exe" station --units 3 "$(tarvel_windows_path "$SIM_DIR/station.json")" \
  </dev/null >"$SIM_DIR/station.out" 2>"$SIM_DIR/station.log" &
station_pid=$!

# TARVEL01, then TARVEL02 once TARVEL01 is out (the station takes TARVEL02 from a list read after
# TARVEL01 had gone), then TARVEL01 again: done again, since the station saw it leave.
new_unit
plug TARVEL01 21
wait_records 1
expect_eq "TARVEL01 plugged in: recorded" "$(records)" 1
unplug TARVEL01 21
new_unit
plug TARVEL02 22
wait_records 2
expect_eq "TARVEL02 plugged in after TARVEL01 left: recorded" "$(records)" 2
unplug TARVEL02 22
new_unit
plug TARVEL01 21
wait_records 3
expect_eq "TARVEL01 plugged in again: recorded again" "$(records)" 3
wait "$station_pid"
RC=$?
station_pid=
ERR=$(tr -d '\r' <"$SIM_DIR/station.log")
expect_rc "the station ends after three units, all passed" 0
units=$(sed 's/.*"serial_number":"\([^"]*\)","port":"\([^"]*\)".*"outcome":{"code":"\([A-Z]*\)".*/\1 \2 \3/' \
  "$SIM_DIR/records.jsonl" | tr -d '\r' | tr '\n' ,)
expect_eq "the records: each unit by its serial number and port, each PASS (COM23 left alone)" "$units" \
  "TARVEL01 COM21 PASS,TARVEL02 COM22 PASS,TARVEL01 COM21 PASS,"
expect_contains "the port list polled" "$ERR" "waiting for units (the port list polled)"
expect_eq "the simulator runs the manifest's version" "$(sim_ctl version)" "ok 1.4"
finish
