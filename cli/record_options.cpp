/*
 * Frames one port's run with a traceability record. CheckRecordFile comes before the run,
 * BeginRecord takes the start time and the unit's identity, the caller fills in the rest, and
 * FinishRecord takes the end time and appends the line. The record belongs to the caller
 * throughout.
 */
#include "cli/record_options.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "operations/record_file.h"

namespace tarvel::cli {

void AddRecordOptions(CLI::App& command, RecordOptions& options) {
  // The parser writes into options when the command line is parsed, so the object has to outlive
  // the command.
  command
      .add_option("--record", options.path,
                  "append a traceability record per port to FILE (JSON Lines)")
      ->type_name("FILE");
  command
      .add_option("--station", options.station,
                  "the station's name in the records (default: this machine's host name)")
      ->type_name("NAME");
}

TraceRecord BeginRecord(const Tool& tool, const RecordOptions& options, const std::string& port,
                        const std::string& command) {
  TraceRecord record;
  record.start = std::chrono::system_clock::now();
  record.station = options.station.empty() ? HostName() : options.station;
  record.command = command;
  record.unit.port = port;
  for (const SerialPortInfo& info : tool.list_ports()) {
    // The port may be given by its device name or by its by-id name. When neither is in the list,
    // the serial number and by-id name stay as they were, and the record still names the port.
    if (info.name == port || (!info.identity.by_id.empty() && info.identity.by_id == port)) {
      record.unit.serial_number = info.identity.serial_number;
      record.unit.by_id = info.identity.by_id;
      break;
    }
  }
  return record;
}

int FinishRecord(const CommandContext& context, const RecordOptions& options, TraceRecord& record) {
  // Has to precede RecordLine, which turns the record into the text that is appended.
  record.end = std::chrono::system_clock::now();
  const Outcome<RecordAppended, std::string> appended =
      AppendRecordLine(options.path, RecordLine(record));
  if (!appended) {
    context.err << "tarvelctl: " << context.port
                << ": the record of this run is lost: " << appended.error() << '\n'
                << std::flush;
    return kExitCommunicationFailure;
  }
  if (appended->closed_torn_line) {
    context.err << "tarvelctl: warning: " << options.path
                << " ended in a torn line (a write cut off); it was closed before this record\n"
                << std::flush;
  }
  return kExitSuccess;
}

Outcome<Done, std::string> CheckRecordFile(const RecordOptions& options) {
  if (!options.wanted()) {
    return Done{};
  }
  // Append mode keeps what the file holds and creates a missing one, so a passed check can leave
  // an empty file behind.
  std::FILE* file = std::fopen(options.path.c_str(), "ab");
  if (file == nullptr) {
    return "cannot append to the record file " + options.path + ": " + std::strerror(errno);
  }
  std::fclose(file);
  return Done{};
}

}  // namespace tarvel::cli
