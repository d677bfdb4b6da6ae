#!/usr/bin/env bash
# The Windows installer as a user and an IT department meet it, under wine64 in a fresh prefix of
# its own on a private display: made by CPack beside an older one; installed silently over the
# older one, with and without the PATH option, into another folder with /D=; the installed files,
# Start menu shortcut, Uninstall entry, PATH, tarvelctl.exe and Tarvel.exe's start-up check;
# silently uninstalled without a trace; the version information and icon of the installer and
# uninstaller; and clicked through page by page, with a picture of each page.
#   check_installer.sh --binary-dir DIR --work DIR --cpack CPACK --version X.Y.Z
#                      --identity file_identity.exe --pages installer_pages.exe
#                      --sim tarvel-sim --driver tarvel_gui_tests.exe --firmware IMAGE
# Pictures land in WORK/screenshots. Exit 77 (skipped) without the native build's simulator,
# which the start-up check of Tarvel.exe needs.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../../scripts/wine-env.sh
source "$here/../../scripts/wine-env.sh"
# shellcheck source=../../scripts/session-env.sh
source "$here/../../scripts/session-env.sh"

binary_dir='' work='' cpack='' version='' identity='' pages='' sim='' driver='' firmware=''
while [ $# -gt 0 ]; do
  case "$1" in
    --binary-dir) binary_dir="$2" ;;
    --work) work="$2" ;;
    --cpack) cpack="$2" ;;
    --version) version="$2" ;;
    --identity) identity="$2" ;;
    --pages) pages="$2" ;;
    --sim) sim="$2" ;;
    --driver) driver="$2" ;;
    --firmware) firmware="$2" ;;
    *) echo "check_installer: unknown argument $1" >&2; exit 2 ;;
  esac
  shift 2
done
for required in binary_dir work cpack version identity pages sim driver firmware; do
  if [ -z "${!required}" ]; then
    echo "check_installer: --${required//_/-} is required" >&2
    exit 2
  fi
done
if [ ! -x "$sim" ]; then
  echo "check_installer: $sim not found: build the native preset first (cmake --build --preset linux)" >&2
  exit 77
fi
command -v makensis >/dev/null || { echo "check_installer: makensis missing (package nsis)" >&2; exit 1; }

failures=0
fail() {
  printf 'FAIL %s\n' "$*" >&2
  failures=$((failures + 1))
}
step() { printf '== %s\n' "$*"; }

rm -rf "$work" || exit 1
mkdir -p "$work/screenshots"

# The installer the packaging step makes, and one of an older version to install over.
step "CPack: the installer, and an older one"
setup="$work/package/Tarvel-$version-win64-setup.exe"
older_version=0.9.0
older="$work/older/Tarvel-$older_version-win64-setup.exe"
if ! "$cpack" --config "$binary_dir/CPackConfig.cmake" -G NSIS -B "$work/package" \
  >"$work/cpack.log" 2>&1 ||
  ! "$cpack" --config "$binary_dir/CPackConfig.cmake" -G NSIS -B "$work/older" \
    -D CPACK_PACKAGE_VERSION=$older_version -D CPACK_PACKAGE_FILE_NAME=Tarvel-$older_version-win64 \
    >>"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  exit 1
fi
for installer in "$setup" "$older"; do
  [ -f "$installer" ] || { fail "CPack made no $installer:"; ls -R "$work/package" "$work/older" >&2; exit 1; }
done

prefix="$work/wineprefix"
tarvel_wine_env "$prefix"
tarvel_session_begin tarvel-installer
tarvel_wine_prefix_init || exit 1
tarvel_start_xvfb "$TARVEL_SESSION_WORK" || exit 1
tarvel_wine_server_start

drive_c="$prefix/drive_c"
folder='C:\Program Files\Tarvel'
folder_unix="$drive_c/Program Files/Tarvel"
shortcut="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Tarvel.lnk"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
environment_key='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'

# The data of value NAME of KEY, as reg query prints it; fails when there is none. Every value read
# here should be there, so a failed query is tried twice more first: under load wine's reg.exe once
# failed on a value that was there (the values beside it were read).
reg_value() {
  local output
  for _ in 1 2 3; do
    output=$(tarvel_wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r') && break
    sleep 1
  done
  sed -n "s/^ *$2 \{2,\}REG_[A-Z_]* \{2,\}//p" <<<"$output" | head -n 1
  grep -q "^ *$2 \{2,\}REG_" <<<"$output"
}
machine_path() { reg_value "$environment_key" Path; }
set_machine_path() { tarvel_wine reg add "$environment_key" /v Path /t REG_EXPAND_SZ /d "$1" /f >/dev/null 2>&1; }
# The subkeys of the Uninstall key whose DisplayName is Tarvel.
tarvel_entries() {
  tarvel_wine reg export "$uninstall_key" "$(tarvel_windows_path "$work/uninstall.reg")" /y >/dev/null 2>&1
  iconv -f UTF-16LE -t UTF-8 "$work/uninstall.reg" 2>/dev/null | tr -d '\r' |
    awk '/^\[/ { key = $0; sub(/.*\\/, "", key); sub(/\]$/, "", key) }
         /^"DisplayName"="Tarvel"$/ { print key }'
}
run_setup() {
  local installer="$1" status=0
  shift
  tarvel_wine "$(tarvel_windows_path "$installer")" "$@" || status=$?
  [ "$status" -eq 0 ] || fail "$(basename "$installer") $* ended with $status"
}
# The uninstall that Windows starts from "Apps" for a silent removal: the uninstaller copies itself
# away and returns at once, so wait until the entry, which goes last, has gone.
quiet_uninstall() {
  local dir="$1" command
  command=$(reg_value "$uninstall_key\\Tarvel" QuietUninstallString)
  [ "$command" = "\"$dir\\Uninstall.exe\" /S" ] || fail "QuietUninstallString: $command"
  tarvel_wine "$dir\\Uninstall.exe" /S || fail "$dir\\Uninstall.exe /S failed"
  for _ in $(seq 120); do
    tarvel_wine reg query "$uninstall_key\\Tarvel" >/dev/null 2>&1 || return 0
    sleep 0.5
  done
  fail "the Uninstall entry is still there 60 s after $dir\\Uninstall.exe /S"
}
# tarvelctl run by its name in a console whose folder is elsewhere, as the PATH finds it.
tarvelctl_from_any_console() {
  tarvel_wine cmd /c 'cd /d C:\windows && tarvelctl --version' 2>/dev/null | tr -d '\r'
}

# The folder's files: the programs, the README, and the guides it links to with their pictures.
installed_listing() {
  { printf './%s\n' README.md Tarvel.exe Uninstall.exe tarvelctl.exe docs
    (cd "$here/../../docs" && find . -maxdepth 1 \( -name '*.md' -o -name '*.png' \) | sed 's|^\./|./docs/|')
  } | LC_ALL=C sort | tr '\n' ' '
}

# What a silent install of this version into DIR must leave: the files, the shortcut, the entry.
check_installed() {
  local dir="$1" dir_unix="$2" entries expected listing size guide
  listing=$(cd "$dir_unix" 2>/dev/null && find . -mindepth 1 | LC_ALL=C sort | tr '\n' ' ')
  [ "$listing" = "$(installed_listing)" ] || fail "$dir holds: $listing"
  cmp -s "$dir_unix/README.md" "$here/../../README.md" || fail "$dir\\README.md is not the README"
  for guide in "$here"/../../docs/*.md; do
    cmp -s "$dir_unix/docs/${guide##*/}" "$guide" || fail "$dir\\docs\\${guide##*/} is not the guide"
  done
  [ -f "$shortcut" ] || fail "no Start menu shortcut $shortcut"
  tr -d '\0' <"$shortcut" 2>/dev/null | grep -qF "$dir\\Tarvel.exe" ||
    fail "the Start menu shortcut does not lead to $dir\\Tarvel.exe"
  entries=$(tarvel_entries)
  [ "$entries" = Tarvel ] ||
    fail "Uninstall entries named Tarvel: ${entries:-none}"
  local key="$uninstall_key\\Tarvel" name want got
  while IFS='|' read -r name want; do
    got=$(reg_value "$key" "$name") || got='(missing)'
    [ "$got" = "$want" ] || fail "Uninstall entry $name: '$got', expected '$want'"
  done <<EOF
DisplayName|Tarvel
DisplayVersion|$version
Publisher|Kestova
DisplayIcon|$dir\\Tarvel.exe,0
InstallLocation|$dir
UninstallString|"$dir\\Uninstall.exe"
NoModify|0x1
NoRepair|0x1
EOF
  # Explorer's size column: the size of the installed files in KiB.
  size=$(reg_value "$key" EstimatedSize)
  expected=$(find "$dir_unix" -type f -printf '%s\n' | awk '{ sum += $1 } END { print int(sum / 1024) }')
  if [ -z "$size" ] || [ $((size)) -lt $((expected - 2)) ] || [ $((size)) -gt $((expected + 2)) ]; then
    fail "EstimatedSize $size, the files hold $expected KiB"
  fi
  local tool_version
  tool_version=$(tarvel_wine "$dir\\tarvelctl.exe" --version 2>&1 | tr -d '\r')
  [ "$tool_version" = "tarvelctl $version" ] || fail "installed tarvelctl.exe --version: $tool_version"
}

# What an uninstall must leave: nothing of ours, and the PATH as given.
check_removed() {
  local dir="$1" dir_unix="$2" path_expected="$3" path
  [ ! -e "$dir_unix" ] || fail "$dir left behind, holding: $(ls -A "$dir_unix" | tr '\n' ' ')"
  [ ! -e "$shortcut" ] || fail "Start menu shortcut left behind"
  [ -z "$(tarvel_entries)" ] || fail "Uninstall entry left behind: $(tarvel_entries)"
  path=$(machine_path)
  [ "$path" = "$path_expected" ] || fail "PATH after the uninstall: '$path', expected '$path_expected'"
}

path_before=$(machine_path)
[ -n "$path_before" ] || { fail "a fresh prefix has no PATH value"; exit 1; }

step "silent install of $older_version, /PATH=1"
run_setup "$older" /S /PATH=1
[ "$(reg_value "$uninstall_key\\Tarvel" DisplayVersion)" = "$older_version" ] ||
  fail "the older version's entry is missing"
[ "$(machine_path)" = "$path_before;$folder" ] || fail "PATH with /PATH=1: $(machine_path)"

# The older version goes first, its PATH entry too: one entry of each kind afterwards.
step "silent install of $version over it, /PATH=1"
run_setup "$setup" /S /PATH=1
check_installed "$folder" "$folder_unix"
[ "$(machine_path)" = "$path_before;$folder" ] || fail "PATH after the upgrade: $(machine_path)"
[ "$(reg_value "$uninstall_key\\Tarvel" PathAdded)" = 0x1 ] || fail "PathAdded not recorded"
console=$(tarvelctl_from_any_console)
[ "$console" = "tarvelctl $version" ] || fail "tarvelctl by name from C:\\windows: '$console'"

step "version information and icon of the installer and the uninstaller"
identity_of() {
  tarvel_wine "$(tarvel_windows_path "$identity")" "$1" 2>&1 | tr -d '\r' | sed 1d
}
program_identity=$(identity_of "$folder\\Tarvel.exe")
printf 'Tarvel.exe:\n%s\n' "$program_identity"
grep -qx "  company=Kestova" <<<"$program_identity" || fail "Tarvel.exe's version information: $program_identity"
for file in "$(tarvel_windows_path "$setup")" "$folder\\Uninstall.exe"; do
  file_identity=$(identity_of "$file")
  for line in company product icon; do
    want=$(grep "^  $line=" <<<"$program_identity")
    grep -qxF -- "$want" <<<"$file_identity" || fail "$file: no '$want' in:"$'\n'"$file_identity"
  done
  grep -qx "  version=$version.0" <<<"$file_identity" || fail "$file: version is not $version.0:"$'\n'"$file_identity"
done

step "Tarvel.exe from the install folder: the GUI tests' start-up check"
gui_status=0
bash "$here/../gui/run-gui-tests.sh" --prefix "$prefix" --sim "$sim" --driver "$driver" \
  --tarvel "$folder_unix/Tarvel.exe" --firmware "$firmware" \
  --screenshots "$work/screenshots/installed-startup" --filter 'StartupTest.*' || gui_status=$?
[ "$gui_status" -eq 0 ] || fail "the installed Tarvel.exe failed the start-up check ($gui_status)"
# That run ended the wine server with its display; this one goes on with its own.
tarvel_wine_server_start

step "silent uninstall, with an entry added to the PATH after the install"
set_machine_path "$(machine_path);C:\\Added Later"
quiet_uninstall "$folder"
check_removed "$folder" "$folder_unix" "$path_before;C:\\Added Later"
[ -z "$(tarvelctl_from_any_console)" ] || fail "tarvelctl still runs by name after the uninstall"
set_machine_path "$path_before"

# (wine quotes an argument with a space in it, which /D= does not take: a folder without one)
step "silent install with /D= into another folder, PATH option off"
custom='C:\Tools\TarvelCAN'
custom_unix="$drive_c/Tools/TarvelCAN"
run_setup "$setup" /S "/D=$custom"
check_installed "$custom" "$custom_unix"
[ ! -e "$folder_unix" ] || fail "/D= install also wrote $folder"
[ "$(machine_path)" = "$path_before" ] || fail "PATH changed without /PATH=1: $(machine_path)"
[ -z "$(tarvelctl_from_any_console)" ] || fail "tarvelctl ran by name without the PATH option"
quiet_uninstall "$custom"
check_removed "$custom" "$custom_unix" "$path_before"

step "a PATH too long to edit safely is left as it was"
long_path="$path_before;C:\\$(printf 'x%.0s' $(seq 1100))"
set_machine_path "$long_path"
run_setup "$setup" /S /PATH=1
[ "$(machine_path)" = "$long_path" ] || fail "the installer changed a PATH it could not read whole"
[ "$(reg_value "$uninstall_key\\Tarvel" PathAdded)" = 0x0 ] || fail "PathAdded set though the PATH was not changed"
quiet_uninstall "$folder"
check_removed "$folder" "$folder_unix" "$long_path"
set_machine_path "$path_before"

step "the installer's pages, clicked through with the PATH check box on"
tarvel_wine_server_stop
tarvel_wine_server_start
pages_status=0
timeout 120 "$TARVEL_WINE64" explorer /desktop=TarvelSetup,800x600 "$(tarvel_windows_path "$pages")" \
  "--installer=$(tarvel_windows_path "$setup")" "--caption=Tarvel $version Setup" \
  "--folder=$folder" "--screenshot-dir=$(tarvel_windows_path "$work/screenshots")" \
  "--result-file=$(tarvel_windows_path "$work/pages.result")" || pages_status=$?
tarvel_bmp_to_png "$work/screenshots"
verdict=$(tr -d '\r' <"$work/pages.result" 2>/dev/null)
[ "$verdict" = passed ] || fail "clicking through the installer ($pages_status): ${verdict:-no verdict}"
check_installed "$folder" "$folder_unix"
[ "$(machine_path)" = "$path_before;$folder" ] || fail "PATH after the check box: $(machine_path)"
quiet_uninstall "$folder"
check_removed "$folder" "$folder_unix" "$path_before"
echo "pictures of the pages: $(ls "$work/screenshots"/*.png 2>/dev/null | tr '\n' ' ')"

echo "$(basename "$setup"): $failures failures"
[ "$failures" -eq 0 ]
