// Writing a configuration and reading it back. What is reported rests on what the repeater holds
// afterwards, not on the acknowledgement alone: a write whose acknowledgement was lost but whose
// read-back shows it is written, and a write that was refused is not.
#pragma once

#include <string>
#include <string_view>

#include "device/repeater_config.h"
#include "link/outcome.h"

namespace tarvel {

class SerialPort;

enum class WriteVerdict {
  kWritten,     // the read-back holds what was written
  kNotWritten,  // not acknowledged, and the read-back still holds what was there before
  kDiffers,     // the read-back holds neither, or the old one after an acknowledgement
  kUnknown,     // no read-back came: the repeater may hold either
};

struct WriteResult {
  WriteVerdict verdict = WriteVerdict::kUnknown;
  bool acknowledged = false;
  LinkFault fault;        // of the write when not acknowledged, else of the read-back
  RepeaterConfig stored;  // the read-back (rates and sample points filled in), when one came
};

// Writes wanted and reads the configuration back; before is what the repeater held. A lost line
// ends it at once.
WriteResult WriteAndVerify(SerialPort& port, const RepeaterConfig& wanted,
                           const RepeaterConfig& before);

// The line that says why a write that is not kWritten failed, after "Communication failure: ".
// look_again is how the front end's operator sees what the repeater holds ("run config").
std::string WriteFailureText(const WriteResult& result, std::string_view look_again);

}  // namespace tarvel
