# Sourced by the scripts that set things up (packages, builds, the wine prefix). A set-up step's own
# output goes to a log file in the build folder, so that a failure shows its reason instead of a
# bare "failed", and the terminal stays readable when all goes well.
#
#   tarvel_logged WHAT LOG CMD...   run CMD with its output in LOG; on failure print WHAT, the exit
#                                   status and the last lines of LOG to standard error
#   tarvel_clock_ms                 milliseconds since the epoch
#   tarvel_seconds_since MS         the seconds since tarvel_clock_ms said MS, as "12.3"
#   tarvel_install_packages ROOT [--vm]
#                                   the Debian packages (ROOT/scripts/install-deps.sh; --vm: the
#                                   USB test machine's), unless TARVEL_SKIP_DEPS=1 says the
#                                   machine has them
#   tarvel_npm_ci ROOT              the page's test tools into ROOT/web/node_modules (playwright-core;
#                                   the browser is Debian's chromium, so none is downloaded)
#   tarvel_build_lock ROOT PRESET CMD...
#                                   run CMD holding the lock of the build folder ROOT/build/PRESET,
#                                   so that whoever configures or builds there (stages of the test
#                                   command side by side, the run command, the VM stage) takes turns

TARVEL_LOG_TAIL_LINES=${TARVEL_LOG_TAIL_LINES:-25}

tarvel_logged() {
  local what="$1" log="$2" status=0
  shift 2
  mkdir -p "$(dirname "$log")"
  "$@" >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    {
      if [ "$status" -eq 124 ]; then
        echo "$what: timed out; the last lines of $log:"
      else
        echo "$what failed (exit status $status); the last lines of $log:"
      fi
      tail -n "$TARVEL_LOG_TAIL_LINES" "$log" | sed 's/^/  | /'
    } >&2
  fi
  return "$status"
}

tarvel_clock_ms() {
  # EPOCHREALTIME is "seconds.microseconds" in the locale's decimal point; keep the digits only.
  local now=${EPOCHREALTIME//[!0-9]/}
  echo $((now / 1000))
}

tarvel_seconds_since() {
  local tenths=$((($(tarvel_clock_ms) - $1 + 50) / 100))
  echo "$((tenths / 10)).$((tenths % 10))"
}

tarvel_install_packages() {
  if [ "${TARVEL_SKIP_DEPS:-0}" != 1 ]; then
    "$1/scripts/install-deps.sh" "${@:2}"
  fi
}

tarvel_npm_ci() {
  (cd "$1/web" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
}

tarvel_build_lock() {
  local root="$1" preset="$2"
  shift 2
  mkdir -p "$root/build"
  # The command itself does not keep the descriptor: a process it leaves behind holds no lock.
  (
    flock 9
    "$@" 9>&-
  ) 9>"$root/build/.$preset.lock"
}
