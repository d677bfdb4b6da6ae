# Sourced by the test scripts that run a program against scripted_peer.py (beside this file) on a
# fresh pseudo-terminal. The caller ends the peer in its EXIT trap (tarvel_stop_process).
#
#   tarvel_start_scripted_peer WORKDIR SECONDS   the peer, serving for at most SECONDS; sets
#                                                TARVEL_PEER_PID and TARVEL_PEER_DEVICE

# shellcheck source=../../scripts/session-env.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/session-env.sh"

TARVEL_PEER_PID=''
TARVEL_PEER_DEVICE=''

tarvel_start_scripted_peer() {
  local work="$1" seconds="$2"
  # Debian's python3, which has the modules the peer imports (not the first python3 on PATH).
  /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/scripted_peer.py" \
    --path-file "$work/peer-path" --seconds "$seconds" &
  TARVEL_PEER_PID=$!
  if ! tarvel_wait_for_lines "$work/peer-path" 100 1 "$TARVEL_PEER_PID"; then
    echo "scripted peer did not start" >&2
    return 1
  fi
  TARVEL_PEER_DEVICE=$(head -n 1 "$work/peer-path")
}
