// Waiting for a condition in another process: poll it until it holds or the time is up. The
// other process runs on its own, so there is nothing to block on; a short poll interval keeps the
// tests fast without a fixed sleep anywhere.
#pragma once

#include <windows.h>

#include <chrono>

namespace tarvel::gui_test {

using Milliseconds = std::chrono::milliseconds;

// Long enough for wine to start a program or show a box on a loaded machine.
inline constexpr Milliseconds kDefaultWait{10000};
inline constexpr Milliseconds kPollInterval{20};

// True as soon as condition() holds; false when it still does not after timeout.
template <class Condition>
bool WaitUntil(Condition condition, Milliseconds timeout = kDefaultWait) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (condition()) {
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    Sleep(static_cast<DWORD>(kPollInterval.count()));
  }
}

// Keeps polling for the whole period and reports whether condition() held at every poll: for
// checking that something does NOT happen (a box that must not appear).
template <class Condition>
bool HoldsFor(Condition condition, Milliseconds period) {
  const auto deadline = std::chrono::steady_clock::now() + period;
  for (;;) {
    if (!condition()) {
      return false;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return true;
    }
    Sleep(static_cast<DWORD>(kPollInterval.count()));
  }
}

}  // namespace tarvel::gui_test
