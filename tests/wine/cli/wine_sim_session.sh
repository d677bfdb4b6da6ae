# Sourced by the scripts of tarvelctl.exe under wine64 against the native tarvel-sim: the
# simulator session of the native scripts (sim_session.sh) in the build's wine prefix.
#
#   wine_sim_session PREFIX TARVEL_SIM
#       the prefix's environment, the native simulator's path checked, the prefix made and its
#       server running; on exit wine_sim_on_end (when the script defines one) runs first, then
#       the simulator and the prefix's server end

# shellcheck source=../../../scripts/wine-env.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/wine-env.sh"
# shellcheck source=../../integration/cli/sim_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../integration/cli/sim_session.sh"

wine_sim_end() {
  if declare -F wine_sim_on_end >/dev/null; then
    wine_sim_on_end
  fi
  sim_stop
  tarvel_wine_server_stop
}

wine_sim_session() {
  # Set first: the clean-up must stop this prefix's server and no other.
  tarvel_wine_env "$1"
  TARVEL_SIM=$2
  if [ ! -x "$TARVEL_SIM" ]; then
    echo "no native tarvel-sim at $TARVEL_SIM: build the linux preset first" >&2
    exit 1
  fi
  trap wine_sim_end EXIT
  tarvel_wine_prefix_init || exit 1
  tarvel_wine_server_start
}
