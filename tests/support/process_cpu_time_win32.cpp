/*
 * Adds the kernel and user times Windows keeps for the process and converts the sum to
 * milliseconds.
 */
#include <windows.h>

#include <cstdint>

#include "process_cpu_time.h"

namespace tarvel {

double ProcessCpuMs() {
  FILETIME created{};
  FILETIME exited{};
  FILETIME kernel{};
  FILETIME user{};
  if (!::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user)) {
    return 0;
  }
  const auto ticks = [](const FILETIME& t) {
    // Joins the two 32-bit halves; 10,000 ticks make one millisecond.
    return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  return static_cast<double>(ticks(kernel) + ticks(user)) / 1e4;  // 100 ns units
}

}  // namespace tarvel
