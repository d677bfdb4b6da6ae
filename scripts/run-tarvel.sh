#!/usr/bin/env bash
set -euo pipefail

usage() {
  cat <<'EOF'
Runs Tarvel.exe against a simulated repeater, from a fresh Debian 12 machine:

  bash scripts/run-tarvel.sh                     # the simulator, on your display
  bash scripts/run-tarvel.sh --device /dev/ttyUSB0   # a real repeater instead
  bash scripts/run-tarvel.sh --tour              # no window: a scripted tour with screenshots
  bash scripts/run-tarvel.sh --web               # the web page instead (scripts/run-web.sh)

It installs the Debian packages (TARVEL_SKIP_DEPS=1 skips that), builds the simulator natively
and Tarvel.exe with mingw-w64, starts tarvel-sim and maps its pseudo-terminal to COM3 of a wine
prefix kept in build/mingw/run-wineprefix, and lists only that port for the program (wine's own
COM1 left out). Without a display (no DISPLAY), or with --tour, it starts Xvfb and takes the
program through a short tour instead, printing the paths of the screenshots.
Each step says how long it took; its output is in build/run-logs/ (printed when it fails).
Everything it starts ends with it, also on Ctrl+C or failure.
EOF
}

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
# The web page has a run script of its own.
if [ "${1:-}" = --web ]; then
  shift
  exec "$root/scripts/run-web.sh" "$@"
fi
# Only functions come from these: no tool is looked for before the packages are installed.
# shellcheck source=step-env.sh
source "$root/scripts/step-env.sh"
# shellcheck source=wine-env.sh
source "$root/scripts/wine-env.sh"
# shellcheck source=session-env.sh
source "$root/scripts/session-env.sh"

build="$root/build/mingw"
logs="$root/build/run-logs"
tarvel_exe="$build/app/Tarvel.exe"
tour_exe="$build/demo/tarvel_tour.exe"
shots="$build/tour-screenshots"
# The prefix may be put elsewhere (the fresh-machine test starts from an empty one).
run_prefix=${TARVEL_RUN_WINEPREFIX:-$build/run-wineprefix}
com=3
device='' tour=0

parse_arguments() {
  while [ $# -gt 0 ]; do
    case "$1" in
      --device)
        [ $# -ge 2 ] || { echo "run-tarvel: --device needs a path" >&2; exit 2; }
        device="$2"
        shift
        ;;
      --tour) tour=1 ;;
      -h | --help) usage; exit 0 ;;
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
}

# step NAME FUNCTION [LOG]: runs one step and says how long it took. With LOG, the step's output
# goes there and its last lines are printed if it fails; without, the step prints its own failure.
step() {
  local name="$1" started
  started=$(tarvel_clock_ms)
  if [ $# -ge 3 ]; then
    echo "run-tarvel: $name (output in ${3#"$root"/}) ..."
    tarvel_logged "run-tarvel: $name" "$3" "$2" || exit 1
  else
    echo "run-tarvel: $name ..."
    "$2" || { echo "run-tarvel: $name failed" >&2; exit 1; }
  fi
  echo "run-tarvel: $name: $(tarvel_seconds_since "$started") s"
}

install_packages() {
  tarvel_install_packages "$root"
}

# A configured build folder is left to ninja, which runs CMake again itself when a CMake file has
# changed: that keeps a second run quick.
configure() {
  [ -f "$root/build/$1/build.ninja" ] || cmake --preset "$1"
}

# Each under the build folder's lock: the test command may be building there beside us.
build_native() {
  tarvel_build_lock "$root" linux eval 'configure linux && cmake --build --preset linux --target tarvel-sim'
}

build_windows() {
  local targets=(Tarvel)
  if [ "$tour" = 1 ]; then
    targets+=(tarvel_tour)
  fi
  tarvel_build_lock "$root" mingw eval 'configure mingw && cmake --build --preset mingw --target "${targets[@]}"'
}

prepare_wine_prefix() {
  tarvel_wine_env "$run_prefix"
  tarvel_wine_prefix_init || return 1
  # A server left over from an earlier, killed run would hold a display that is gone.
  tarvel_wine_server_stop
}

start_session() {
  if [ -n "$device" ]; then
    line="$device"
    echo "run-tarvel: $device is COM$com"
  else
    tarvel_start_sim "$root/build/linux/sim/tarvel-sim" "$TARVEL_SESSION_WORK/sim" || return 1
    line="$TARVEL_SIM_PTY"
    echo "run-tarvel: tarvel-sim on $line is COM$com;" \
      "its control channel is 127.0.0.1:$TARVEL_SIM_CONTROL (see docs/simulator.md)"
  fi
  tarvel_wine_map_com "$com" "$line" || return 1
  if [ "$tour" = 1 ]; then
    tarvel_start_xvfb "$TARVEL_SESSION_WORK" || return 1
  fi
  # The wine server holds the volatile SERIALCOMM key: start it, then leave only our port listed.
  tarvel_wine_server_start || return 1
  tarvel_wine_set_serialcomm "\\Device\\Tarvel=COM$com"
}

run_window() {
  echo "run-tarvel: starting Tarvel.exe on $DISPLAY; close its window to end"
  "$TARVEL_WINE64" "$tarvel_exe" &
  wait $!
}

run_tour() {
  local verdict
  rm -rf "$shots"
  mkdir -p "$shots"
  echo "run-tarvel: touring Tarvel.exe on Xvfb $DISPLAY"
  timeout 300 "$TARVEL_WINE64" explorer "/desktop=TarvelTour,1024x768" \
    "$(tarvel_windows_path "$tour_exe")" \
    "--tarvel-exe=$(tarvel_windows_path "$tarvel_exe")" \
    "--screenshot-dir=$(tarvel_windows_path "$shots")" &
  wait $! || true
  tarvel_bmp_to_png "$shots"
  tr -d '\r' <"$shots/tour.log" 2>/dev/null | sed 's/^/  tour: /' || true
  echo "run-tarvel: screenshots:"
  ls -1 "$shots"/*.png 2>/dev/null | sed 's/^/  /' || echo "  (none)"
  verdict=$(tr -d '\r' <"$shots/tour.log" 2>/dev/null | tail -n 1)
  [ "$verdict" = passed ]
}

parse_arguments "$@"
tarvel_session_begin tarvel-run
if [ "${TARVEL_SKIP_DEPS:-0}" != 1 ]; then
  step packages install_packages "$logs/packages.log"
fi
step "native build" build_native "$logs/native-build.log"
step "Windows build" build_windows "$logs/windows-build.log"
step "wine prefix" prepare_wine_prefix
step "simulator, display and wine server" start_session
if [ "$tour" = 1 ]; then
  step tour run_tour
else
  run_window
fi
