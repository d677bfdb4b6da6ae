/*
 * Starts the simulator before opening the port on the path it reports; ready_ turns true only when
 * both succeed.
 */
#include "sim_port.h"

namespace tarvel::bench {

SimPort::SimPort(benchmark::State& state, const std::vector<std::string>& args) : sim_(args) {
  if (!sim_.running()) {
    state.SkipWithError(sim_.error().c_str());
    return;
  }
  if (!port_.Open(sim_.pty_path())) {
    state.SkipWithError("cannot open the simulator's pseudo-terminal");
    return;
  }
  ready_ = true;
}

}  // namespace tarvel::bench
