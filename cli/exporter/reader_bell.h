// What the reader threads of many repeaters wait on between scrapes, so that one system call
// wakes them all and their reads begin together. Woken one by one, 64 threads took a loaded
// machine 0.6 to 3 ms to be on their way; and std::atomic's wait spins and yields before it
// sleeps, which cost every reader CPU time after each read.
#pragma once

#include <cstdint>

namespace tarvel::cli {

class ReaderBell {
 public:
  // Wakes every thread that waits.
  void Ring();
  // How often it has rung.
  std::uint32_t rings() const;
  // Returns once the bell has rung since rings() gave seen: at once if it has already.
  void WaitPast(std::uint32_t seen) const;

 private:
  // A futex word: read and written through std::atomic_ref, waited on by the kernel.
  alignas(4) mutable std::uint32_t rings_ = 0;
};

}  // namespace tarvel::cli
