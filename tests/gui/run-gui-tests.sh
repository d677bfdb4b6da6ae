#!/usr/bin/env bash
# Runs the GUI test driver against Tarvel.exe under wine64, in a world of its own:
#   run-gui-tests.sh --prefix WINEPREFIX --sim tarvel-sim --driver tarvel_gui_tests.exe
#                    --tarvel Tarvel.exe --firmware IMAGE --screenshots DIR [--filter GTEST_FILTER]
# It starts Xvfb on a free display, the wine server (SERIALCOMM lives in it), tarvel-sim on a
# pseudo-terminal mapped to a COM port, and runs the driver in a wine virtual desktop (so windows
# get wine's own title bars in the screenshots). Everything it starts is ended in the EXIT trap,
# also when a test fails or the script is interrupted. Screenshots land in DIR as PNG files. IMAGE
# is the firmware file Tarvel.exe carries, for comparing with what the simulator received.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../../scripts/wine-env.sh
source "$here/../../scripts/wine-env.sh"
# shellcheck source=../../scripts/session-env.sh
source "$here/../../scripts/session-env.sh"

prefix='' sim='' driver='' tarvel='' firmware='' screenshots='' filter='*'
while [ $# -gt 0 ]; do
  case "$1" in
    --prefix) prefix="$2" ;;
    --sim) sim="$2" ;;
    --driver) driver="$2" ;;
    --tarvel) tarvel="$2" ;;
    --firmware) firmware="$2" ;;
    --screenshots) screenshots="$2" ;;
    --filter) filter="$2" ;;
    *) echo "run-gui-tests: unknown argument $1" >&2; exit 2 ;;
  esac
  shift 2
done
for required in prefix sim driver tarvel firmware screenshots; do
  if [ -z "${!required}" ]; then
    echo "run-gui-tests: --$required is required" >&2
    exit 2
  fi
done
if [ ! -x "$sim" ]; then
  # The simulator comes from the native build; CTest reports this exit code as "skipped".
  echo "run-gui-tests: $sim not found: build the native preset first (cmake --build --preset linux)" >&2
  exit 77
fi
for program in "$driver" "$tarvel" "$firmware"; do
  if [ ! -f "$program" ]; then
    echo "run-gui-tests: $program not found" >&2
    exit 2
  fi
done
command -v Xvfb >/dev/null || { echo "run-gui-tests: Xvfb missing (package xvfb)" >&2; exit 2; }

# Seconds the whole driver run may take; CTest's own TIMEOUT is longer, so the trap still runs.
driver_timeout=${TARVEL_GUI_TIMEOUT:-200}
# A two-digit COM number for the simulator, so that the whole number after "COM" must be read.
sim_com=12

missing_com=''
# Before the traps: the clean-up must stop this prefix's server and no other.
tarvel_wine_env "$prefix"
tarvel_session_begin tarvel-gui
work=$TARVEL_SESSION_WORK
tarvel_session_on_end() {
  rm -f "$WINEPREFIX/dosdevices/com$sim_com"
}

tarvel_wine_prefix_init
# A server left over from an earlier, killed run would hold a desktop on a display that is gone.
tarvel_wine_server_stop

tarvel_start_xvfb "$work" || exit 1
tarvel_start_sim "$sim" "$work/sim" || exit 1
sim_pty=$TARVEL_SIM_PTY
sim_control=$TARVEL_SIM_CONTROL
tarvel_wine_map_com "$sim_com" "$sim_pty"

# A COM port that leads nowhere: wine falls back from a missing dosdevices link to /dev/ttyS<N-1>,
# so the number must have neither.
for n in $(seq 200 250); do
  if [ ! -e "/dev/ttyS$((n - 1))" ] && [ ! -e "$WINEPREFIX/dosdevices/com$n" ]; then
    missing_com=$n
    break
  fi
done
[ -n "$missing_com" ] || { echo "run-gui-tests: no free COM number for a missing port" >&2; exit 1; }

tarvel_wine_server_start

rm -rf "$screenshots"
mkdir -p "$screenshots"
echo "run-gui-tests: display $DISPLAY, simulator on $sim_pty as COM$sim_com (control port" \
  "$sim_control), missing port COM$missing_com"

# wine's explorer runs the driver on a virtual desktop; it does not pass the exit code on, so the
# driver writes its verdict to a file.
driver_status=0
timeout "$driver_timeout" "$TARVEL_WINE64" explorer "/desktop=TarvelGui,1024x768" \
  "$(tarvel_windows_path "$driver")" \
  "--gtest_filter=$filter" \
  "--result-file=$(tarvel_windows_path "$work/result")" \
  "--tarvel-exe=$(tarvel_windows_path "$tarvel")" \
  "--screenshot-dir=$(tarvel_windows_path "$screenshots")" \
  "--sim-com=$sim_com" \
  "--missing-com=$missing_com" \
  "--sim-control=$sim_control" \
  "--scratch-dir=$(tarvel_windows_path "$work")" \
  "--firmware-image=$(tarvel_windows_path "$firmware")" || driver_status=$?

tarvel_bmp_to_png "$screenshots"
echo "run-gui-tests: screenshots in $screenshots"

if [ "$driver_status" -eq 124 ]; then
  echo "run-gui-tests: the driver did not finish within $driver_timeout s" >&2
  exit 1
fi
if [ "$(tr -d '\r' 2>/dev/null <"$work/result")" != passed ]; then
  echo "run-gui-tests: FAILED (driver status $driver_status)" >&2
  if [ -s "$work/sim.err" ]; then
    echo "--- tarvel-sim stderr:" >&2
    cat "$work/sim.err" >&2
  fi
  exit 1
fi
