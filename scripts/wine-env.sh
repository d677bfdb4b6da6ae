# Sourced by the scripts that run Windows programs under wine64. Keeps one wine prefix per build
# folder, so a test never depends on the user's ~/.wine and a build folder can be thrown away whole.
#
#   tarvel_wine_env PREFIX        export the environment for PREFIX (WINEPREFIX, quiet logging, ...)
#   tarvel_wine_tools             find wine64 and wineserver (TARVEL_WINE64, TARVEL_WINESERVER)
#   tarvel_wine_prefix_init       create the prefix once (locked, so parallel callers wait for it),
#                                 with the fonts set up; each step's output in PREFIX-STEP.log
#   tarvel_wine_server_start      keep a wine server running (volatile registry values live in it)
#   tarvel_wine_server_stop       end the wine server of the prefix and wait until it is gone
#   tarvel_wine_map_com N DEVICE  make COMN of the prefix the serial device DEVICE (a pty path)
#   tarvel_wine_set_serialcomm [NAME=COMN ...]
#                                 make SERIALCOMM hold exactly the given values (wine's own removed)
#   tarvel_wine CMD...            run a Windows program of the prefix, with a timeout
#   tarvel_windows_path PATH      PATH of this machine as wine's programs see it (Z:\...)
#
# Nothing here looks for wine when the file is sourced: on a fresh machine the scripts source it
# before the packages, wine among them, are installed. TARVEL_WINE64 and TARVEL_WINESERVER may be
# set beforehand to use another wine.

# shellcheck source=step-env.sh
source "$(dirname "${BASH_SOURCE[0]}")/step-env.sh"

TARVEL_WINE_TIMEOUT=${TARVEL_WINE_TIMEOUT:-180}
# Where Debian's wine keeps its own fonts.
TARVEL_WINE_FONTS=${TARVEL_WINE_FONTS:-/usr/share/wine/fonts}

# The first of the candidates that is an executable program: a path, or a name looked up on PATH.
tarvel_first_program() {
  local candidate
  for candidate in "$@"; do
    if [[ "$candidate" == */* ]]; then
      [ -x "$candidate" ] && { echo "$candidate"; return 0; }
    else
      command -v "$candidate" 2>/dev/null && return 0
    fi
  done
  return 1
}

tarvel_wine_tools() {
  # Debian keeps the launcher out of PATH; /usr/bin/wine is a wrapper that picks it.
  TARVEL_WINE64=${TARVEL_WINE64:-$(tarvel_first_program /usr/lib/wine/wine64 wine64 wine || true)}
  TARVEL_WINESERVER=${TARVEL_WINESERVER:-$(tarvel_first_program /usr/lib/wine/wineserver64 \
    /usr/lib/wine/wineserver wineserver || true)}
  if [ -z "$TARVEL_WINE64" ] || [ -z "$TARVEL_WINESERVER" ]; then
    echo "wine-env: wine64 not found; scripts/install-deps.sh installs it (package wine64)" >&2
    return 1
  fi
}

tarvel_wine_env() {
  export WINEPREFIX="$1"
  export WINEARCH=win64
  export WINEDEBUG=-all
  # Mono and Gecko are not needed and cannot be downloaded here: keep wineboot from asking.
  export WINEDLLOVERRIDES="mscoree,mshtml="
  # Found now if installed, so that callers may use the variables directly; looked for again at
  # first use otherwise.
  tarvel_wine_tools 2>/dev/null || true
}

tarvel_wine_prefix_init() {
  tarvel_wine_tools || return 1
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      if ! tarvel_logged "wine-env: wineboot for $WINEPREFIX" "$WINEPREFIX-wineboot.log" \
        tarvel_wine_boot; then
        # A half-made prefix would be taken for a finished one by the next run.
        rm -rf "$WINEPREFIX"
        exit 1
      fi
    fi
    if [ ! -f "$WINEPREFIX/.tarvel-fonts-2" ]; then
      tarvel_logged "wine-env: font set-up of $WINEPREFIX" "$WINEPREFIX-fonts.log" \
        tarvel_wine_set_up_fonts || exit 1
      touch "$WINEPREFIX/.tarvel-fonts-2"
    fi
  ) 9>"$WINEPREFIX.lock"
}

tarvel_wine_boot() {
  # Wine's own errors, which WINEDEBUG=-all would hide, are what the log is for.
  WINEDEBUG=-all,err+all timeout "$TARVEL_WINE_TIMEOUT" "$TARVEL_WINE64" wineboot -i &&
    timeout 60 "$TARVEL_WINESERVER" -w
}

tarvel_wine_set_up_fonts() {
  tarvel_wine_link_marlett && tarvel_wine_link_hangul_font && timeout 60 "$TARVEL_WINESERVER" -w
}

# Wine draws the caption buttons (the close box's cross), scroll arrows and check marks as glyphs of
# its Marlett font. Debian's wine ships that font in its data folder (package fonts-wine) but looks
# for fonts only in the prefix's Fonts folder and through fontconfig, so without this link the close
# box shows Marlett's letter for the cross, "r", in a fallback font.
tarvel_wine_link_marlett() {
  local marlett="$TARVEL_WINE_FONTS/marlett.ttf" fonts="$WINEPREFIX/drive_c/windows/Fonts"
  [ -f "$marlett" ] || { echo "$marlett not found (package fonts-wine)"; return 1; }
  mkdir -p "$fonts" && ln -sfn "$marlett" "$fonts/marlett.ttf"
}

# Wine's UI font (Tahoma, which its dialog fonts stand for too) holds no Hangul, so the Korean menu
# item would show as boxes: link it to the system's Nanum font (package fonts-nanum), as Windows
# links its UI fonts to a Korean one.
tarvel_wine_link_hangul_font() {
  local key='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink'
  timeout 60 "$TARVEL_WINE64" reg add "$key" /v Tahoma /t REG_MULTI_SZ \
    /d 'NanumGothic.ttf,NanumGothic' /f
}

tarvel_wine_server_start() {
  tarvel_wine_tools || return 1
  timeout 30 "$TARVEL_WINESERVER" -p >/dev/null 2>&1 || true
}

tarvel_wine_server_stop() {
  # Without a prefix this would end the server of ~/.wine; without wine there is none to end.
  [ -n "${WINEPREFIX:-}" ] || return 0
  tarvel_wine_tools 2>/dev/null || return 0
  timeout 30 "$TARVEL_WINESERVER" -k >/dev/null 2>&1 || true
  # A next run that met the dying server would lose its registry values with it.
  timeout 30 "$TARVEL_WINESERVER" -w >/dev/null 2>&1 || true
}

tarvel_wine_map_com() {
  local n="$1" device="$2"
  mkdir -p "$WINEPREFIX/dosdevices"
  ln -sfn "$device" "$WINEPREFIX/dosdevices/com$n"
}

tarvel_wine_reg() {
  tarvel_wine_tools || return 1
  timeout 60 "$TARVEL_WINE64" reg "$@" >/dev/null 2>&1
}

tarvel_wine_set_serialcomm() {
  local key='HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' entry
  # HARDWARE is volatile and refuses a stable subkey, so the key is kept and emptied: that also
  # removes the value wine adds for its own COM1 at every server start.
  tarvel_wine_reg add "$key" /f || return 1
  tarvel_wine_reg delete "$key" /va /f || true
  for entry in "$@"; do
    tarvel_wine_reg add "$key" /v "${entry%%=*}" /d "${entry#*=}" /f || return 1
  done
}

tarvel_wine() {
  tarvel_wine_tools || return 1
  timeout "$TARVEL_WINE_TIMEOUT" "$TARVEL_WINE64" "$@"
}

tarvel_windows_path() {
  local path
  path=$(realpath -m "$1")
  printf 'Z:%s' "${path//\//\\}"
}
