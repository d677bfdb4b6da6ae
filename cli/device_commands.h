// The tarvelctl commands that talk to the repeater, each returning the process's exit status.
// They print results on `out` (text or one JSON document) and errors as one line on `err`.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/slot_assignment.h"

namespace tarvel {
class SerialPort;
}

namespace tarvel::cli {

struct CommandContext {
  std::string port;  // device name as SerialPort::Open takes it; empty: none given
  bool json = false;
  std::ostream& out;
  std::ostream& err;
};

// Prints "tarvelctl: <message>" on err (and the JSON error document on out with --json) and
// returns exit_status.
int Fail(const CommandContext& context, int exit_status, std::string_view message);

// Opens context.port; on failure reports it and gives the exit status to return.
std::optional<int> OpenPort(const CommandContext& context, SerialPort& port);

// Each of these talks to the repeater over an open port.
int RunVersion(const CommandContext& context, SerialPort& port);
int RunStatus(const CommandContext& context, SerialPort& port);
int RunConfigShow(const CommandContext& context, SerialPort& port);
// Reads the configuration, applies the changes, writes it and reads it back to check it.
int RunConfigSet(const CommandContext& context, SerialPort& port,
                 std::span<const SlotAssignment> assignments, std::optional<ListenMode> listen);
int RunConfigDefault(const CommandContext& context, SerialPort& port);

struct UpdateRequest {
  std::span<const std::uint8_t> image;
  bool confirmed = false;  // --yes
  bool progress_on_terminal = false;
};
// Asks on err and reads the answer from `in` unless confirmed, then runs the update.
int RunUpdate(const CommandContext& context, SerialPort& port, const UpdateRequest& request,
              std::istream& in);

}  // namespace tarvel::cli
