#!/usr/bin/env bash
# Tarvel's web page (the run command's --web):
#
#   bash scripts/run-web.sh                 # build the page; with a display, open it in chromium
#   bash scripts/run-web.sh --screenshots   # no window: the Demo in headless chromium, screenshots
#
# It installs the Debian packages (TARVEL_SKIP_DEPS=1 skips that), builds the page with the
# "wasm" preset into build/wasm/web/page/ and opens index.html from the file system in chromium
# (a private profile, ended with the script). Without a display (no DISPLAY), or with
# --screenshots, it takes the page through the Demo in headless chromium instead (playwright-core
# from npm, installed into web/ on first use) and prints the paths of the screenshots.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

screenshots=0
while [ $# -gt 0 ]; do
  case "$1" in
    --screenshots) screenshots=1 ;;
    -h | --help) sed -n '2,12p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "run-web: unknown argument $1 (see --help)" >&2; exit 2 ;;
  esac
  shift
done
if [ -z "${DISPLAY:-}" ]; then
  screenshots=1
fi

if [ "${TARVEL_SKIP_DEPS:-0}" != 1 ]; then
  scripts/install-deps.sh
fi

echo "run-web: building the page"
cmake --preset wasm >/dev/null
cmake --build --preset wasm --target tarvel_web_page
page="$root/build/wasm/web/page/index.html"
echo "run-web: $page"

if [ "$screenshots" = 1 ]; then
  if [ ! -d web/node_modules/playwright-core ]; then
    (cd web && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
  fi
  exec node web/tools/demo-tour.js "$root/build/wasm/web/tour"
fi

profile=$(mktemp -d "${TMPDIR:-/tmp}/tarvel-web.XXXXXX")
trap 'rm -rf "$profile"' EXIT
trap 'exit 130' INT TERM HUP
sandbox=()
if [ "$(id -u)" -eq 0 ]; then
  sandbox=(--no-sandbox)  # chromium refuses to run as root with its sandbox
fi
chromium "${sandbox[@]}" --user-data-dir="$profile" --no-first-run "file://$page"
