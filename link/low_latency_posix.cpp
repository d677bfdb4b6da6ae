/*
 * Reads the driver's serial settings, adds the low-latency flag and writes the whole structure
 * back, so the other settings keep the values just read; off Linux it makes no system call.
 */
#include "link/low_latency.h"

#if defined(__linux__)
#include <linux/serial.h>
#include <sys/ioctl.h>
#endif

namespace tarvel {

LowLatency RequestLowLatency([[maybe_unused]] int fd) {
#if defined(__linux__)
  serial_struct settings{};
  if (::ioctl(fd, TIOCGSERIAL, &settings) != 0) {
    return LowLatency::kUnsupported;
  }
  if ((settings.flags & ASYNC_LOW_LATENCY) != 0) {
    return LowLatency::kEnabled;
  }
  settings.flags |= ASYNC_LOW_LATENCY;
  return ::ioctl(fd, TIOCSSERIAL, &settings) == 0 ? LowLatency::kEnabled : LowLatency::kRefused;
#else
  return LowLatency::kUnsupported;
#endif
}

}  // namespace tarvel
