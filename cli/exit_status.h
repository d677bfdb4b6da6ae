// tarvelctl's exit statuses, part of its interface for scripts.
#pragma once

#include <span>

namespace tarvel::cli {

inline constexpr int kExitSuccess = 0;
// No valid reply, a reply with the wrong code, a configuration that did not read back; also
// results that could not be written to standard output, and an internal error.
inline constexpr int kExitCommunicationFailure = 1;
inline constexpr int kExitUsageError = 2;
// No such device, whether named (/dev/ttyUSB9) or looked for (serial:XYZ), or it would not open.
inline constexpr int kExitPortOpenFailure = 3;
// diagnose: the counters point to trouble on a bus (the repeater answered; 1 stays for when it
// did not).
inline constexpr int kExitTroubleFound = 4;
// Ctrl-C: 128 + SIGINT, as shells report a command that a signal ended.
inline constexpr int kExitInterrupted = 130;

// The exit status of a command run on several ports: the highest of theirs, except that trouble
// found (4) is below every failure. A port that could not be read at all (1, 3) is worse news for
// a production script than a bus with trouble on it, which at least answered.
inline int WorstExitStatus(std::span<const int> statuses) {
  const auto rank = [](int status) { return status == kExitTroubleFound ? 1 : 2 * status; };
  int worst = kExitSuccess;
  for (const int status : statuses) {
    if (rank(status) > rank(worst)) {
      worst = status;
    }
  }
  return worst;
}

}  // namespace tarvel::cli
