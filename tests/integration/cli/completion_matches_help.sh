#!/usr/bin/env bash
# The bash completion offers exactly what `tarvelctl COMMAND --help` lists, for every command:
# its options with the global ones (which `tarvelctl --help` lists and every command takes), and
# its subcommands; and an option that takes a value is skipped with its value when the
# completion works out the command.
#   completion_matches_help.sh TARVELCTL COMPLETION_FILE
set -uo pipefail
TARVELCTL=$1
COMPLETION=$2
FAILURES=0
CHECKS=0

# shellcheck source=/dev/null
source /usr/share/bash-completion/bash_completion
# shellcheck source=/dev/null
source "$COMPLETION"

# The words the completion offers after "tarvelctl WORDS... CUR", sorted, one per line.
completion() {
  local cur=${!#}
  COMP_WORDS=(tarvelctl "$@")
  COMP_CWORD=$(($# ))
  COMP_LINE="tarvelctl $*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _tarvelctl tarvelctl "$cur" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sort -u
}

# From a --help text: "options" gives every option name, "values" the options that take a value,
# "commands" the subcommands.
from_help() {
  awk -v want="$1" '
    /^[A-Za-z]/ { section = $0; next }
    section ~ /^Options/ && /^  -/ {
      # A value is shown by its type in capitals: "--watch FLOAT", "-p,--port TEXT".
      names = $1; value = ($2 ~ /^[A-Z]+$/)
      n = split(names, parts, ",")
      for (i = 1; i <= n; i++) {
        if (want == "options" || (want == "values" && value)) print parts[i]
      }
    }
    section ~ /^Subcommands/ && /^  [a-z]/ { if (want == "commands") print $1 }
  ' | sort -u
}

check() {
  CHECKS=$((CHECKS + 1))
  if [ "$2" != "$3" ]; then
    FAILURES=$((FAILURES + 1))
    printf 'FAIL %s\n  --help:     %s\n  completion: %s\n' "$1" "${2//$'\n'/ }" "${3//$'\n'/ }" >&2
  fi
}

# The global options, taken after any command; --version only stands alone.
global_help=$("$TARVELCTL" --help)
global_options=$(from_help options <<<"$global_help" | grep -vx -- --version)
global_values=$(from_help values <<<"$global_help")

commands=("")
for top in $("$TARVELCTL" --help | from_help commands); do
  commands+=("$top")
  for sub in $("$TARVELCTL" "$top" --help | from_help commands); do
    commands+=("$top $sub")
  done
done

for command in "${commands[@]}"; do
  # shellcheck disable=SC2086
  help=$("$TARVELCTL" $command --help)
  options=$( (from_help options <<<"$help"; echo "$global_options") | sort -u)
  # shellcheck disable=SC2086
  check "options of '$command'" "$options" "$(completion $command -)"
  subcommands=$(from_help commands <<<"$help")
  if [ -n "$subcommands" ]; then
    # shellcheck disable=SC2086
    check "subcommands of '$command'" "$subcommands" \
      "$(completion $command '' | grep -v '^-')"
  fi
  for option in $( (from_help values <<<"$help"; echo "$global_values") | sort -u); do
    # shellcheck disable=SC2086
    check "'$command $option VALUE' is still '$command'" "$(completion $command -)" \
      "$(completion $command "$option" 1 -)"
  done
done

echo "$CHECKS checks, $FAILURES failed"
[ "$FAILURES" -eq 0 ]
