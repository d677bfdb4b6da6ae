// --record FILE and --station NAME on the commands that change a unit (update, config set,
// config apply): each port's run appended to FILE as one traceability record (trace_record.h),
// on the disk before the run's outcome is shown.
#pragma once

#include <chrono>
#include <string>

#include "cli/command_context.h"
#include "link/outcome.h"
#include "operations/trace_record.h"

namespace CLI {
class App;
}

namespace tarvel::cli {

struct RecordOptions {
  std::string path;     // empty: no record
  std::string station;  // empty: this machine's host name
  bool wanted() const { return !path.empty(); }
};

void AddRecordOptions(CLI::App& command, RecordOptions& options);

// The name records give this machine when no --station is given (host_name_posix.cpp,
// host_name_win32.cpp); empty when the system does not say.
std::string HostName();

// A record begun now for `port`: the unit as the system's port list knows it (USB serial number,
// by-id name), the station, the command.
TraceRecord BeginRecord(const Tool& tool, const RecordOptions& options, const std::string& port,
                        const std::string& command);

// The record's end set to now, appended. A record that cannot be written is said on err and
// gives kExitCommunicationFailure (a run whose record is lost has not passed); otherwise
// kExitSuccess.
int FinishRecord(const CommandContext& context, const RecordOptions& options, TraceRecord& record);

// Whether the record file (when one is wanted) can be opened for appending, or why not: checked
// before anything is sent.
Outcome<Done, std::string> CheckRecordFile(const RecordOptions& options);

}  // namespace tarvel::cli
