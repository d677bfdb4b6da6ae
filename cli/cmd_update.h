// tarvelctl update: writes a firmware image (the carried one or a file) into the repeater.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/command_context.h"
#include "cli/record_options.h"
#include "cli/update_image.h"
#include "device/status_counters.h"
#include "operations/checked_update.h"

namespace tarvel::cli {

// "image v1.3 (13,597 bytes, CRC 0xA30E)" for the carried image, "image PATH (...)" for a file.
std::string ImageText(bool carried, std::string_view path, std::span<const std::uint8_t> image);
// Asks "QUESTION [y/N] " on err and reads the answer from `in`; true for y or yes.
bool Confirm(std::ostream& err, std::string_view question, std::istream& in);

struct UpdateRequest {
  // The image, read and checked (ChooseImage): its bytes, text, digest, manifest, expected version.
  ChosenImage image;
  // Asked before each block; true stops the update there (Ctrl-C).
  std::function<bool()> stop_requested;
  // Asked with the version the repeater runs; nothing: no question (--yes, or asked before).
  std::function<bool(const CommandContext&, const FirmwareVersion&)> confirm = nullptr;
  bool dry_run = false;  // read the version, show what would be written, write nothing
  bool force = false;    // write an image that looks like another kind of file, or the same version
  bool allow_downgrade = false;
  // --record: the file, the station, the tool's port list for the unit's identity.
  RecordOptions record = {};
  const Tool* tool = nullptr;
};
// The checked update of the request's image: reads the repeater's version; a dry run shows it with
// the image and ends there. Otherwise asks when the request says so (or shows the version with the
// image's size and CRC), runs the update, reads the version again and reports the outcome:
// "Update complete" or the JSON document on out, the reason of a failure or of a stop as one line
// on err.
// With request.record, each port's run is appended to the record file before its outcome shows.
int RunUpdate(const CommandContext& context, SerialPort& port, const UpdateRequest& request);
// RunUpdate's report of the checked update that ran: out and err, and the exit status.
int ReportCheckedUpdate(const CommandContext& context, const UpdateRequest& request,
                        const CheckedUpdateResult& result);

}  // namespace tarvel::cli
