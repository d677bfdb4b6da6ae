# Sourced by the scripts that run Windows programs under wine64. Keeps one wine prefix per build
# folder, so a test never depends on the user's ~/.wine and a build folder can be thrown away whole.
#
#   tarvel_wine_env PREFIX        export the environment for PREFIX (WINEPREFIX, quiet logging, ...)
#   tarvel_wine_prefix_init       create the prefix once (locked, so parallel callers wait for it),
#                                 with the Korean font linked
#   tarvel_wine_server_start      keep a wine server running (volatile registry values live in it)
#   tarvel_wine_server_stop       end the wine server of the prefix
#   tarvel_wine_map_com N DEVICE  make COMN of the prefix the serial device DEVICE (a pty path)
#   tarvel_wine_set_serialcomm [NAME=COMN ...]
#                                 make SERIALCOMM hold exactly the given values (wine's own removed)
#   tarvel_wine CMD...            run a Windows program of the prefix, with a timeout
#   tarvel_windows_path PATH      PATH of this machine as wine's programs see it (Z:\...)

TARVEL_WINE64=${TARVEL_WINE64:-}
if [ -z "$TARVEL_WINE64" ]; then
  if [ -x /usr/lib/wine/wine64 ]; then
    TARVEL_WINE64=/usr/lib/wine/wine64
  else
    TARVEL_WINE64=$(command -v wine64 || command -v wine || true)
  fi
fi
TARVEL_WINESERVER=${TARVEL_WINESERVER:-$(command -v wineserver || echo /usr/lib/wine/wineserver64)}
TARVEL_WINE_TIMEOUT=${TARVEL_WINE_TIMEOUT:-180}

tarvel_wine_env() {
  export WINEPREFIX="$1"
  export WINEARCH=win64
  export WINEDEBUG=-all
  # Mono and Gecko are not needed and cannot be downloaded here: keep wineboot from asking.
  export WINEDLLOVERRIDES="mscoree,mshtml="
}

tarvel_wine_prefix_init() {
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      timeout "$TARVEL_WINE_TIMEOUT" "$TARVEL_WINE64" wineboot -i >/dev/null 2>&1 || {
        echo "wine-env: wineboot failed for $WINEPREFIX" >&2
        exit 1
      }
      timeout 60 "$TARVEL_WINESERVER" -w || true
    fi
    if [ ! -f "$WINEPREFIX/.tarvel-fontlink" ]; then
      tarvel_wine_link_hangul_font
      timeout 60 "$TARVEL_WINESERVER" -w || true
      touch "$WINEPREFIX/.tarvel-fontlink"
    fi
  ) 9>"$WINEPREFIX.lock"
}

# Wine's UI font (Tahoma, which its dialog fonts stand for too) holds no Hangul, so the Korean menu
# item would show as boxes: link it to the system's Nanum font (package fonts-nanum), as Windows
# links its UI fonts to a Korean one.
tarvel_wine_link_hangul_font() {
  local key='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink'
  timeout 60 "$TARVEL_WINE64" reg add "$key" /v Tahoma /t REG_MULTI_SZ \
    /d 'NanumGothic.ttf,NanumGothic' /f >/dev/null 2>&1 || true
}

tarvel_wine_server_start() {
  timeout 30 "$TARVEL_WINESERVER" -p >/dev/null 2>&1 || true
}

tarvel_wine_server_stop() {
  timeout 30 "$TARVEL_WINESERVER" -k >/dev/null 2>&1 || true
}

tarvel_wine_map_com() {
  local n="$1" device="$2"
  mkdir -p "$WINEPREFIX/dosdevices"
  ln -sfn "$device" "$WINEPREFIX/dosdevices/com$n"
}

tarvel_wine_reg() {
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
  timeout "$TARVEL_WINE_TIMEOUT" "$TARVEL_WINE64" "$@"
}

tarvel_windows_path() {
  local path
  path=$(realpath -m "$1")
  printf 'Z:%s' "${path//\//\\}"
}
