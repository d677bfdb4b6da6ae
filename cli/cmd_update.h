// tarvelctl update: writes a firmware image (the carried one or a file) into the repeater.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>

#include "cli/command_context.h"
#include "device/status_counters.h"

namespace tarvel::cli {

// Asks "Run firmware update?" on err and reads the answer from `in`; true for y or yes.
bool ConfirmUpdate(const CommandContext& context, std::size_t image_bytes, std::istream& in);

struct UpdateRequest {
  std::span<const std::uint8_t> image;
  // Asked before each block; true stops the update there (Ctrl-C).
  std::function<bool()> stop_requested;
  std::optional<FirmwareVersion> expected_version = std::nullopt;  // --expect-version
};
// Runs the update and reports its outcome: "Update complete" or the JSON document on out, the
// reason of a failure or of a stop as one line on err.
int RunUpdate(const CommandContext& context, SerialPort& port, const UpdateRequest& request);

}  // namespace tarvel::cli
