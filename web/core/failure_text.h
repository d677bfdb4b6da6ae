// What the page says when something fails: the system's own message first ("Communication
// failure", "Serial port open failure"), then in plain words what was seen and what to do.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "device/firmware_update.h"
#include "operations/fault_text.h"
#include "web/core/observed_backend.h"

namespace tarvel::web {

enum class Failure {
  kNone,
  kNoReply,       // not one byte came back
  kNoValidFrame,  // bytes came, none of them a valid reply frame
  kWrongReply,    // a valid frame with another reply code, or too short for its command
  kLineLost,      // the port went away (adapter unplugged, line closed)
};

// Sorts out why a command with this code, whose reply needs reply_bytes bytes, failed.
Failure ClassifyFailure(std::uint8_t command, std::size_t reply_bytes, const LineObservation& seen,
                        bool line_lost);

// "Communication failure: ..." for a failed command.
std::string CommunicationFailureText(Failure failure, std::uint8_t command, std::size_t reply_bytes,
                                     const LineObservation& seen);

// "Serial port open failure: ..." from what the browser said (WebSerialOpenError), or the
// "no port chosen" text when it says NoPortChosen.
std::string PortOpenFailureText(std::string_view browser_error);

// What an update that ended this way means for the repeater, after acknowledged_bytes of
// image_bytes; `detail` is the communication failure of the exchange that failed.
std::string UpdateOutcomeText(UpdateOutcome outcome, std::int32_t acknowledged_bytes,
                              std::int32_t image_bytes, Failure failure, std::string_view detail);

// Why an image file of this many bytes cannot be written; empty when it can.
std::string ImageSizeProblem(std::int64_t bytes);

}  // namespace tarvel::web
