/*
 * Counts Ctrl-C through sigaction while an InterruptWatch lives. The destructor restores the
 * earlier action only if the constructor replaced it, and the count outlives the watch until the
 * next one clears it.
 */
#include <signal.h>

#include <csignal>

#include "cli/interrupt.h"

namespace tarvel::cli {
namespace {

volatile std::sig_atomic_t g_interrupted = 0;
struct sigaction g_previous {};
bool g_installed = false;

extern "C" void OnInterrupt(int) {
  // The cap keeps the counter from overflowing however often the signal comes.
  if (g_interrupted < 1000) {
    g_interrupted = g_interrupted + 1;
  }
}

}  // namespace

InterruptWatch::InterruptWatch() {
  // Cleared before the handler goes in, so a signal that arrives right after is not lost.
  g_interrupted = 0;
  struct sigaction current {};
  // A null new action only queries the current one. Leaving here keeps g_installed false, so the
  // destructor touches nothing.
  if (::sigaction(SIGINT, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) {
    return;
  }
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  ::sigemptyset(&action.sa_mask);
  // No SA_RESTART: a wait for the repeater's reply returns early and the flag is seen sooner.
  action.sa_flags = 0;
  g_installed = ::sigaction(SIGINT, &action, &g_previous) == 0;
}

InterruptWatch::~InterruptWatch() {
  if (g_installed) {
    ::sigaction(SIGINT, &g_previous, nullptr);
    g_installed = false;
  }
}

bool InterruptRequested() {
  return g_interrupted != 0;
}

int InterruptCount() {
  return static_cast<int>(g_interrupted);
}

}  // namespace tarvel::cli
