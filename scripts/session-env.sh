# Sourced by the scripts that bring up a private display and the simulator for Tarvel.exe (the run
# command and the GUI tests). tarvel_session_begin makes the work folder and the traps that end
# everything the session started, also on failure or a signal.
#
#   tarvel_session_begin NAME                 a work folder (TARVEL_SESSION_WORK) and the traps;
#                                             a function tarvel_session_on_end, if the caller
#                                             defines one, runs first at the end
#   tarvel_session_end                        the EXIT trap: ends the wine server of WINEPREFIX,
#                                             the simulator and Xvfb, removes the work folder
#   tarvel_wait_for_lines FILE TENTHS LINES [PID]
#                                             wait up to TENTHS/10 s for FILE to hold LINES lines
#                                             (no longer than process PID, the writer, lives)
#   tarvel_start_xvfb WORKDIR                 Xvfb on a free display; sets TARVEL_XVFB_PID, DISPLAY
#   tarvel_start_sim SIM FILES [ARGS...]      SIM --control 0 ARGS, its output in FILES.out and
#                                             FILES.err; sets TARVEL_SIM_PID, TARVEL_SIM_PTY and
#                                             TARVEL_SIM_CONTROL (the one way every script and
#                                             test script starts the simulator)
#   tarvel_stop_process PID                   end a process started here and reap it
#   tarvel_bmp_to_png DIR                     turn the screenshots (BMP) in DIR into PNG files

TARVEL_SESSION_WORK=''
TARVEL_XVFB_PID=''
TARVEL_SIM_PID=''
TARVEL_SIM_PTY=''
TARVEL_SIM_CONTROL=''

tarvel_session_begin() {
  TARVEL_SESSION_WORK=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
  trap tarvel_session_end EXIT
  # Bash runs a trap only after the foreground command has ended: callers wait for long programs
  # in the background (cmd & wait $!) so that a signal ends everything at once.
  trap 'exit 130' INT TERM HUP
}

tarvel_session_end() {
  local status=$?
  set +e
  if declare -F tarvel_session_on_end >/dev/null; then
    tarvel_session_on_end
  fi
  # Ends every wine process of the prefix (Tarvel.exe, a driver, the desktop) and the server.
  if declare -F tarvel_wine_server_stop >/dev/null; then
    tarvel_wine_server_stop
  fi
  tarvel_stop_process "$TARVEL_SIM_PID"
  tarvel_stop_process "$TARVEL_XVFB_PID"
  [ -z "$TARVEL_SESSION_WORK" ] || rm -rf "$TARVEL_SESSION_WORK"
  exit "$status"
}

tarvel_wait_for_lines() {
  local file="$1" tenths="$2" lines="$3" writer="${4:-}"
  while [ "$tenths" -gt 0 ]; do
    if [ -f "$file" ] && [ "$(wc -l <"$file")" -ge "$lines" ]; then
      return 0
    fi
    if [ -n "$writer" ] && ! kill -0 "$writer" 2>/dev/null; then
      return 1
    fi
    sleep 0.1
    tenths=$((tenths - 1))
  done
  return 1
}

tarvel_start_xvfb() {
  local work="$1"
  command -v Xvfb >/dev/null || { echo "Xvfb missing (package xvfb)" >&2; return 1; }
  # Xvfb picks a free display number itself and writes it to fd 3: no race with other displays.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  TARVEL_XVFB_PID=$!
  if ! tarvel_wait_for_lines "$work/display" 100 1 "$TARVEL_XVFB_PID"; then
    echo "Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    return 1
  fi
  export DISPLAY=":$(head -n 1 "$work/display")"
}

tarvel_start_sim() {
  local sim="$1" files="$2"
  shift 2
  "$sim" --control 0 "$@" >"$files.out" 2>"$files.err" &
  TARVEL_SIM_PID=$!
  # Line 1 of its output is the pseudo-terminal, line 2 the control port.
  if ! tarvel_wait_for_lines "$files.out" 100 2 "$TARVEL_SIM_PID"; then
    echo "tarvel-sim did not start:" >&2
    cat "$files.err" >&2
    return 1
  fi
  TARVEL_SIM_PTY=$(sed -n 1p "$files.out")
  TARVEL_SIM_CONTROL=$(sed -n 2p "$files.out")
}

tarvel_stop_process() {
  if [ -n "$1" ]; then
    kill "$1" 2>/dev/null
    wait "$1" 2>/dev/null
  fi
  return 0
}

tarvel_bmp_to_png() {
  local bmp
  for bmp in "$1"/*.bmp; do
    [ -e "$bmp" ] || continue
    if timeout 60 convert "$bmp" "${bmp%.bmp}.png"; then
      rm -f "$bmp"
    fi
  done
}
