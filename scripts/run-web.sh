#!/usr/bin/env bash
set -euo pipefail

usage() {
  cat <<'EOF'
Tarvel's web page (the run command's --web):

  bash scripts/run-web.sh                 # build the page; with a display, open it in chromium
  bash scripts/run-web.sh --screenshots   # no window: the Demo in headless chromium, screenshots

It installs the Debian packages (TARVEL_SKIP_DEPS=1 skips that), builds the page with the
"wasm" preset into build/wasm/web/page/ (its script bundled by esbuild from npm, installed into
web/ on first use) and opens index.html from the file system in chromium
(a private profile, ended with the script). Without a display (no DISPLAY), or with
--screenshots, it takes the page through the Demo in headless chromium instead (playwright-core,
from npm too) and prints the paths of the screenshots.
EOF
}

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
# Only functions come from these: no tool is looked for before the packages are installed.
# shellcheck source=step-env.sh
source "$root/scripts/step-env.sh"
# shellcheck source=session-env.sh
source "$root/scripts/session-env.sh"

screenshots=0
while [ $# -gt 0 ]; do
  case "$1" in
    --screenshots) screenshots=1 ;;
    -h | --help) usage; exit 0 ;;
    *) echo "run-web: unknown argument $1 (see --help)" >&2; exit 2 ;;
  esac
  shift
done
if [ -z "${DISPLAY:-}" ]; then
  screenshots=1
fi

tarvel_session_begin tarvel-web
tarvel_install_packages "$root"

# The page's script is bundled by esbuild from web/node_modules.
if [ ! -d web/node_modules/esbuild ]; then
  tarvel_npm_ci "$root"
fi
echo "run-web: building the page"
cmake --preset wasm >/dev/null
cmake --build --preset wasm --target tarvel_web_page
page="$root/build/wasm/web/page/index.html"
echo "run-web: $page"

if [ "$screenshots" = 1 ]; then
  node web/tools/demo-tour.js "$root/build/wasm/web/tour" &
  wait $!
  exit
fi

sandbox=()
if [ "$(id -u)" -eq 0 ]; then
  sandbox=(--no-sandbox)  # chromium refuses to run as root with its sandbox
fi
# The private profile lives in the session's work folder, which goes with the session.
chromium "${sandbox[@]}" --user-data-dir="$TARVEL_SESSION_WORK/profile" --no-first-run "file://$page" &
wait $!
