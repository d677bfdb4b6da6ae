#include "cli/exporter/reader_bell.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <climits>

namespace tarvel::cli {

void ReaderBell::Ring() {
  std::atomic_ref<std::uint32_t>(rings_).fetch_add(1, std::memory_order_release);
  ::syscall(SYS_futex, &rings_, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

std::uint32_t ReaderBell::rings() const {
  return std::atomic_ref<std::uint32_t>(rings_).load(std::memory_order_acquire);
}

void ReaderBell::WaitPast(std::uint32_t seen) const {
  // The kernel sleeps only while the word still holds seen; a ring in between ends it at once,
  // and a wake-up for no reason (or a signal) looks again.
  while (rings() == seen) {
    ::syscall(SYS_futex, &rings_, FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
  }
}

}  // namespace tarvel::cli
