// tarvel-sim started for one benchmark, with the serial port to its pseudo-terminal open. When
// either fails the benchmark is skipped with the reason, so that it need only check ready().
#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "link/serial_port.h"
#include "sim_child.h"

namespace tarvel::bench {

class SimPort {
 public:
  SimPort(benchmark::State& state, const std::vector<std::string>& args);

  bool ready() const { return ready_; }
  SerialPort& port() { return port_; }

 private:
  // Declared before the port, so that the port closes before the simulator is stopped.
  testing::SimChild sim_;
  SerialPort port_;
  bool ready_ = false;
};

}  // namespace tarvel::bench
