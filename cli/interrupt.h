// Ctrl-C while tarvelctl holds the port. Left to its default, the signal would end the process in
// the middle of an exchange: the repeater half-way through an update, the terminal line unfinished,
// no JSON document for the script. While an InterruptWatch lives, the signal only sets a flag
// (nothing else happens in the handler); the commands look at it between exchanges and end
// themselves with kExitInterrupted.
#pragma once

namespace tarvel::cli {

class InterruptWatch {
 public:
  // Clears the flag and takes over Ctrl-C (SIGINT; on Windows also Ctrl-Break). A process started
  // with SIGINT ignored (a background job of a script) keeps ignoring it.
  InterruptWatch();
  // Gives Ctrl-C back to what handled it before.
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;
};

// True once Ctrl-C came while a watch lived; stays true until the next watch starts.
bool InterruptRequested();
// How many times Ctrl-C came while the watch lived (a station stops taking units at the first
// and interrupts the running ones at the second).
int InterruptCount();

}  // namespace tarvel::cli
