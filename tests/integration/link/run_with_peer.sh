#!/usr/bin/env bash
# run_with_peer.sh SOURCE_DIR PROGRAM [ARGS...]
# Runs PROGRAM with tests/support/scripted_peer.py serving a fresh pseudo-terminal, whose device
# path it finds in TARVEL_TEST_PEER_DEVICE. The peer ends with the test, also on failure.
set -euo pipefail
source_dir="$1"
shift
# shellcheck source=../../support/scripted_peer.sh
source "$source_dir/tests/support/scripted_peer.sh"

tarvel_session_begin tarvel-peer
tarvel_session_on_end() {
  tarvel_stop_process "$TARVEL_PEER_PID"
}

tarvel_start_scripted_peer "$TARVEL_SESSION_WORK" 300
TARVEL_TEST_PEER_DEVICE=$TARVEL_PEER_DEVICE "$@"
