#!/usr/bin/env bash
# run_link_wine_tests.sh SOURCE_DIR WINEPREFIX PROGRAM.exe [ARGS...]
# Runs a Windows link test against scripted_peer.py on a pseudo-terminal mapped as COM7 of the
# prefix, with SERIALCOMM holding exactly the values below.
set -euo pipefail
source_dir="$1"
prefix="$2"
shift 2
# shellcheck source=../../scripts/wine-env.sh
source "$source_dir/scripts/wine-env.sh"
# shellcheck source=../support/scripted_peer.sh
source "$source_dir/tests/support/scripted_peer.sh"
# Before anything that the clean-up undoes: it must stop this prefix's server and no other.
tarvel_wine_env "$prefix"

tarvel_session_begin tarvel-link-wine
tarvel_session_on_end() {
  tarvel_stop_process "$TARVEL_PEER_PID"
}

tarvel_start_scripted_peer "$TARVEL_SESSION_WORK" 600

tarvel_wine_prefix_init
tarvel_wine_server_start
tarvel_wine_map_com 7 "$TARVEL_PEER_DEVICE"
rm -f "$WINEPREFIX/dosdevices/com9"
tarvel_wine_set_serialcomm 'Peer=COM7' 'Odd=XCOM5' 'Modem=CNCA0' 'Far=COM10'

# The wine server of this prefix, for programs that measure its CPU use too: it works in the
# folder named after the prefix's device and inode numbers.
# shellcheck disable=SC2046
server_dir=$(printf 'server-%x-%x' $(stat -c '%d %i' "$WINEPREFIX"))
TARVEL_TEST_WINESERVER_PID=
for pid in $(pgrep wineserver || true); do
  if [ "$(basename "$(readlink "/proc/$pid/cwd" 2>/dev/null)")" = "$server_dir" ]; then
    TARVEL_TEST_WINESERVER_PID=$pid
  fi
done

export TARVEL_TEST_COM=7 TARVEL_TEST_MISSING_COM=9 TARVEL_TEST_SERIALCOMM=7,0,10
export TARVEL_TEST_WINESERVER_PID
export WINEDEBUG=-all
tarvel_wine "$@"
