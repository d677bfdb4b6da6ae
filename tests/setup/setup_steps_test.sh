#!/usr/bin/env bash
# setup_steps_test.sh SOURCE_DIR
# The set-up steps of the scripts, with stand-ins for wine (no wine runs here): a step that fails
# keeps its whole output in its log and shows its last lines with the error; a wineboot that fails
# or hangs says why and leaves no half-made prefix behind; a prefix that boots gets wine's Marlett
# font and the Hangul font link.
set -uo pipefail
# shellcheck source=../../scripts/wine-env.sh
source "$1/scripts/wine-env.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvel-steps.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
expect() {
  local what="$1"
  shift
  if ! "$@"; then
    echo "FAILED: $what" >&2
    failures=$((failures + 1))
  fi
}

# --- Any step: the whole output in the log, the last lines and the status with the error.
noisy() {
  seq -f 'output line %g' 1 40
  return 3
}
status=0
tarvel_logged "noisy step" "$work/logs/noisy.log" noisy 2>"$work/noisy.err" || status=$?
expect "the step's status is passed on" [ "$status" -eq 3 ]
expect "the log holds the whole output" grep -qx 'output line 1' "$work/logs/noisy.log"
expect "the error names the step and its status" \
  grep -q 'noisy step failed (exit status 3); the last lines of .*noisy.log' "$work/noisy.err"
expect "the last line is shown" grep -q 'output line 40$' "$work/noisy.err"
expect "only the last lines are shown" [ "$(grep -c 'output line' "$work/noisy.err")" -eq 25 ]

status=0
tarvel_logged "quiet step" "$work/logs/quiet.log" echo fine 2>"$work/quiet.err" || status=$?
expect "a step that succeeds passes" [ "$status" -eq 0 ]
expect "a step that succeeds says nothing" [ ! -s "$work/quiet.err" ]
expect "a step that succeeds keeps its output" grep -qx fine "$work/logs/quiet.log"

# --- wineboot, with a stand-in wine64 that makes part of a prefix and then fails or hangs.
# name | what the stand-in does after starting the prefix | what the error must show
boot_cases=(
  "fails|echo 'err:module:stand-in cannot load kernel32'; exit 5|stand-in cannot load kernel32"
  "hangs|echo 'stand-in waits for ever'; sleep 30|timed out"
)
for boot_case in "${boot_cases[@]}"; do
  IFS='|' read -r name action shown <<<"$boot_case"
  cat >"$work/wine64-$name" <<STANDIN
#!/bin/sh
mkdir -p "\$WINEPREFIX" && touch "\$WINEPREFIX/system.reg"
$action
STANDIN
  chmod +x "$work/wine64-$name"
  status=0
  (
    TARVEL_WINE64="$work/wine64-$name" TARVEL_WINESERVER=/bin/true TARVEL_WINE_TIMEOUT=2
    tarvel_wine_env "$work/prefix-$name"
    tarvel_wine_prefix_init
  ) 2>"$work/boot-$name.err" || status=$?
  expect "wineboot $name: the set-up fails" [ "$status" -ne 0 ]
  expect "wineboot $name: the error shows '$shown'" grep -q "$shown" "$work/boot-$name.err"
  expect "wineboot $name: the error names the log" \
    grep -q "prefix-$name-wineboot.log" "$work/boot-$name.err"
  expect "wineboot $name: no half-made prefix is left" [ ! -e "$work/prefix-$name" ]
done

# --- A prefix that boots: the font set-up links Marlett and adds the Hangul link, once.
cat >"$work/wine64-ok" <<STANDIN
#!/bin/sh
echo "\$*" >>"$work/wine-calls"
case "\$1" in wineboot) mkdir -p "\$WINEPREFIX/drive_c/windows" && touch "\$WINEPREFIX/system.reg" ;; esac
STANDIN
chmod +x "$work/wine64-ok"
status=0
(
  TARVEL_WINE64="$work/wine64-ok" TARVEL_WINESERVER=/bin/true
  tarvel_wine_env "$work/prefix-ok"
  tarvel_wine_prefix_init && tarvel_wine_prefix_init
) 2>"$work/boot-ok.err" || status=$?
expect "a prefix that boots is set up" [ "$status" -eq 0 ]
expect "the prefix reaches wine's Marlett" \
  cmp -s "$work/prefix-ok/drive_c/windows/Fonts/marlett.ttf" "$TARVEL_WINE_FONTS/marlett.ttf"
expect "the UI font is linked to the Hangul one" \
  grep -q 'FontLink.SystemLink /v Tahoma .*NanumGothic' "$work/wine-calls"
expect "a second set-up does nothing" [ "$(grep -c . "$work/wine-calls")" -eq 2 ]

if [ "$failures" -ne 0 ]; then
  echo "setup steps: $failures expectation(s) failed" >&2
  exit 1
fi
echo "setup steps: passed"
