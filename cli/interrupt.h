// Ctrl-C as a request to stop a command that runs until told (status --watch): while a watch is
// alive, SIGINT (and SIGTERM) only set a flag that the command polls, and the command ends
// cleanly with exit status 0. The handlers that were there before come back when it goes.
#pragma once

namespace tarvel::cli {

class InterruptWatch {
 public:
  InterruptWatch();
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

  // True once an interrupt has come since the watch began.
  static bool Requested();
};

}  // namespace tarvel::cli
