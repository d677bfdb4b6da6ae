#!/usr/bin/env bash
# run_with_peer.sh SOURCE_DIR PROGRAM [ARGS...]
# Runs PROGRAM with tests/support/scripted_peer.py serving a fresh pseudo-terminal, whose device
# path it finds in TARVEL_TEST_PEER_DEVICE. The peer ends with the test, also on failure.
set -euo pipefail
source_dir="$1"
shift

work=$(mktemp -d)
peer_pid=
cleanup() {
  if [ -n "$peer_pid" ]; then
    kill "$peer_pid" 2>/dev/null || true
    wait "$peer_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

/usr/bin/python3 "$source_dir/tests/support/scripted_peer.py" --path-file "$work/path" --seconds 300 &
peer_pid=$!
for _ in $(seq 100); do
  [ -s "$work/path" ] && break
  sleep 0.05
done
[ -s "$work/path" ] || { echo "scripted peer did not start" >&2; exit 1; }

TARVEL_TEST_PEER_DEVICE=$(cat "$work/path") "$@"
