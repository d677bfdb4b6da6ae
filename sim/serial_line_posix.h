// The simulator's end of the serial line: the master of a pseudo-terminal (with a symbolic link to
// its other end, if asked), or an existing serial device.
#pragma once

#include <string>

#include "base/unique_fd.h"
#include "sim/model/sim_outcome.h"

namespace tarvel::sim {

class SerialLine {
 public:
  // A new pseudo-terminal in raw mode; with a non-empty link_path, a symbolic link to it there.
  // Each open ends in the line or in the system's words for why there is none.
  static SimOutcome<SerialLine> OpenPseudoTerminal(const std::string& link_path);
  // A serial device at 115200 bit/s, 8N1, raw.
  static SimOutcome<SerialLine> OpenDevice(const std::string& path);

  SerialLine(SerialLine&&) noexcept = default;
  SerialLine& operator=(SerialLine&&) noexcept;
  SerialLine(const SerialLine&) = delete;
  SerialLine& operator=(const SerialLine&) = delete;
  // Removes the link.
  ~SerialLine();

  // The descriptor to read and write (non-blocking).
  int fd() const { return fd_.get(); }
  // The path clients open: the pseudo-terminal's other end, or the device.
  const std::string& path() const { return path_; }

  // Closes the line so that its clients see it go, and opens a new one (a new pseudo-terminal,
  // with the link moved to it; the same device reopened), or says why it could not.
  SimOutcome<Done> Reopen();

 private:
  SerialLine() = default;
  SimOutcome<Done> OpenPty();
  void RemoveLink();

  UniqueFd fd_;
  // The pseudo-terminal's other end, held open by the simulator itself: when the last client
  // closes it, the master would otherwise report a hangup at once on every poll.
  UniqueFd peer_keeper_;
  std::string path_;
  std::string link_path_;
  std::string device_path_;
};

}  // namespace tarvel::sim
