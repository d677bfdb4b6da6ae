#!/usr/bin/env bash
# Runs Tarvel.exe against a simulated repeater, from a fresh Debian 12 machine:
#
#   bash scripts/run-tarvel.sh                     # the simulator, on your display
#   bash scripts/run-tarvel.sh --device /dev/ttyUSB0   # a real repeater instead
#   bash scripts/run-tarvel.sh --tour              # no window: a scripted tour with screenshots
#   bash scripts/run-tarvel.sh --web               # the web page instead (scripts/run-web.sh)
#
# It installs the Debian packages (TARVEL_SKIP_DEPS=1 skips that), builds the simulator natively
# and Tarvel.exe with mingw-w64, starts tarvel-sim and maps its pseudo-terminal to COM3 of a wine
# prefix kept in build/mingw/run-wineprefix, and lists only that port for the program (wine's own
# COM1 left out). Without a display (no DISPLAY), or with --tour, it starts Xvfb and takes the
# program through a short tour instead, printing the paths of the screenshots.
# Everything it starts ends with it, also on Ctrl+C or failure.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
# The web page has a run script of its own.
if [ "${1:-}" = --web ]; then
  shift
  exec "$root/scripts/run-web.sh" "$@"
fi
# shellcheck source=wine-env.sh
source "$root/scripts/wine-env.sh"
# shellcheck source=session-env.sh
source "$root/scripts/session-env.sh"

device='' tour=0
while [ $# -gt 0 ]; do
  case "$1" in
    --device)
      [ $# -ge 2 ] || { echo "run-tarvel: --device needs a path" >&2; exit 2; }
      device="$2"
      shift
      ;;
    --tour) tour=1 ;;
    -h | --help) sed -n '2,13p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "run-tarvel: unknown argument $1 (see --help)" >&2; exit 2 ;;
  esac
  shift
done
if [ -z "${DISPLAY:-}" ]; then
  tour=1
fi
if [ -n "$device" ] && [ ! -c "$device" ]; then
  echo "run-tarvel: $device is not a character device" >&2
  exit 2
fi

if [ "${TARVEL_SKIP_DEPS:-0}" != 1 ]; then
  scripts/install-deps.sh
fi

echo "run-tarvel: building"
cmake --preset linux >/dev/null
cmake --build --preset linux --target tarvel-sim
cmake --preset mingw >/dev/null
targets=(Tarvel)
if [ "$tour" = 1 ]; then
  targets+=(tarvel_tour)
fi
cmake --build --preset mingw --target "${targets[@]}"

build="$root/build/mingw"
tarvel_exe="$build/app/Tarvel.exe"
com=3
work=$(mktemp -d "${TMPDIR:-/tmp}/tarvel-run.XXXXXX")

cleanup() {
  local status=$?
  set +e
  tarvel_wine_server_stop
  tarvel_stop_process "$TARVEL_SIM_PID"
  tarvel_stop_process "$TARVEL_XVFB_PID"
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

tarvel_wine_env "$build/run-wineprefix"
echo "run-tarvel: preparing the wine prefix $WINEPREFIX (the first time takes a minute)"
tarvel_wine_prefix_init
tarvel_wine_server_stop

if [ -n "$device" ]; then
  line="$device"
  echo "run-tarvel: $device is COM$com"
else
  tarvel_start_sim "$root/build/linux/sim/tarvel-sim" "$work"
  line="$TARVEL_SIM_PTY"
  echo "run-tarvel: tarvel-sim on $line is COM$com;" \
    "its control channel is 127.0.0.1:$TARVEL_SIM_CONTROL (see README)"
fi
tarvel_wine_map_com "$com" "$line"

if [ "$tour" = 1 ]; then
  tarvel_start_xvfb "$work"
fi

# The wine server holds the volatile SERIALCOMM key: start it, then leave only our port listed.
tarvel_wine_server_start
tarvel_wine_set_serialcomm "\\Device\\Tarvel=COM$com"

if [ "$tour" = 0 ]; then
  echo "run-tarvel: starting Tarvel.exe on $DISPLAY; close its window to end"
  # In the background and waited for, so that a signal to this script runs the trap at once
  # (bash runs traps only after a foreground command has ended).
  "$TARVEL_WINE64" "$tarvel_exe" &
  wait $!
  exit 0
fi

shots="$build/tour-screenshots"
rm -rf "$shots"
mkdir -p "$shots"
echo "run-tarvel: no display: touring Tarvel.exe on Xvfb $DISPLAY"
timeout 300 "$TARVEL_WINE64" explorer "/desktop=TarvelTour,1024x768" \
  "$(tarvel_windows_path "$build/demo/tarvel_tour.exe")" \
  "--tarvel-exe=$(tarvel_windows_path "$tarvel_exe")" \
  "--screenshot-dir=$(tarvel_windows_path "$shots")" &
wait $! || true
tarvel_bmp_to_png "$shots"
tr -d '\r' <"$shots/tour.log" 2>/dev/null | sed 's/^/  tour: /' || true
echo "run-tarvel: screenshots:"
ls -1 "$shots"/*.png 2>/dev/null | sed 's/^/  /' || echo "  (none)"
if [ "$(tr -d '\r' <"$shots/tour.log" 2>/dev/null | tail -n 1)" != passed ]; then
  echo "run-tarvel: the tour failed" >&2
  exit 1
fi
