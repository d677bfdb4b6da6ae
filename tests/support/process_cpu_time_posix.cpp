/*
 * Reads the process's CPU clock and turns its seconds and nanoseconds into fractional
 * milliseconds.
 */
#include <time.h>

#include "process_cpu_time.h"

namespace tarvel {

double ProcessCpuMs() {
  timespec used{};
  if (::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used) != 0) {
    return 0;
  }
  return static_cast<double>(used.tv_sec) * 1e3 + static_cast<double>(used.tv_nsec) * 1e-6;
}

}  // namespace tarvel
