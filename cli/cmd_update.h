// tarvelctl update: writes a firmware image (the carried one or a file) into the repeater.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>

#include "cli/command_context.h"
#include "device/status_counters.h"

namespace tarvel::cli {

struct UpdateRequest {
  std::span<const std::uint8_t> image;
  bool confirmed = false;  // --yes
  bool progress_on_terminal = false;
  std::optional<FirmwareVersion> expected_version;  // --expect-version, read after the update
};
// Asks on err and reads the answer from `in` unless confirmed, then runs the update.
int RunUpdate(const CommandContext& context, SerialPort& port, const UpdateRequest& request,
              std::istream& in);

}  // namespace tarvel::cli
