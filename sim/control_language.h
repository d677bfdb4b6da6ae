// The control channel's language: one command per line, one answer per command. A one-line answer
// is "ok ..." or "error ..."; a list is "ok N", N lines, then "end".
#pragma once

#include <string>
#include <string_view>

#include "sim/model/sim_outcome.h"
#include "sim/model/simulator.h"

namespace tarvel::sim {

// What the commands need beyond the simulator: the line itself and the process.
class ControlHost {
 public:
  virtual ~ControlHost() = default;
  // The path clients open.
  virtual std::string LinePath() const = 0;
  // Closes the line and opens it anew: the new path, or why there is none.
  virtual SimOutcome<std::string> Hangup() = 0;
  // Ends the program once the answer is out.
  virtual void Quit() = 0;
};

// The answer to one command line that came at `now`, ending in a line feed; empty for an empty
// line.
std::string ExecuteControl(std::string_view line, Simulator& sim, ControlHost& host,
                           SimTime now = {});

// The commands, one per line, as --help and "help" show them.
std::string_view ControlHelpText();

// The image in FILE known as version X.Y ("FILE=X.Y" of --image-version, or the words of the
// "image-version" command): its length and CRC read from the file, or why not (the file cannot
// be read or is empty, or the version is not X.Y).
SimOutcome<ImageVersion> ReadImageVersion(const std::string& path, std::string_view version);

// Writes the image to the file, or says why it cannot.
SimOutcome<Done> WriteImageFile(const std::string& path, std::span<const std::uint8_t> image);

}  // namespace tarvel::sim
