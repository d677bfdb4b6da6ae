#!/usr/bin/env bash
# CTest's emulator for the cross build: wine-run.sh PREFIX PROGRAM.exe [ARGS...]
# Runs one Windows program under wine64 in the build folder's prefix and returns its exit status.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=wine-env.sh
source "$here/wine-env.sh"
prefix="$1"
shift
tarvel_wine_env "$prefix"
tarvel_wine_prefix_init
tarvel_wine "$@"
