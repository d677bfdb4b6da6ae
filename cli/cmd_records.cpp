// tarvelctl records FILE: a record file summed up (per outcome, per firmware, the failures with
// their reasons, the lines that are no record), or as JSON; --csv gives one row per record for a
// spreadsheet.
#include <CLI/CLI.hpp>
#include <memory>
#include <ostream>
#include <string>

#include "cli/command_context.h"
#include "cli/file_text.h"
#include "cli/report.h"
#include "cli/subcommands.h"
#include "device/version_text.h"
#include "operations/json_writer.h"
#include "operations/trace_record.h"

namespace tarvel::cli {
namespace {

// Filled by the parser and read by RecordsAction afterwards. csv picks the form of the output and
// nothing else: the file is read and summed up the same way with or without it.
struct RecordsOptions {
  std::string path;
  bool csv = false;
};

// RFC 4180: a field with a comma, a quote or a line end is quoted, its quotes doubled.
std::string CsvField(const std::string& text) {
  // A field without any of these characters goes out as it is, so an empty field stays empty and
  // does not become a pair of quotes.
  if (text.find_first_of(",\"\r\n") == std::string::npos) {
    return text;
  }
  std::string quoted = "\"";
  for (const char c : text) {
    // Traced: the text a "b", c holds a quote and a comma, so it becomes "a ""b"", c" with the
    // outer quotes added before and after this loop.
    quoted += c == '"' ? "\"\"" : std::string(1, c);
  }
  return quoted + "\"";
}

// An absent version gives an empty cell, which keeps the later columns in their places.
std::string VersionField(const std::optional<FirmwareVersion>& version) {
  return version ? VersionNumberText(*version) : std::string();
}

// Walks the text itself, line by line, because a row needs the whole record and not the counts
// that SummariseRecords gives. The result starts with the header, so a file without a single
// record still yields that one line.
std::string CsvRows(std::string_view text) {
  std::string rows =
      "line,start,end,station,command,serial_number,port,by_id,id,firmware_before,"
      "firmware_after,image,image_version,size,sha256,outcome,reason,text\r\n";
  int number = 0;
  while (!text.empty()) {
    ++number;
    const std::size_t end = text.find('\n');
    const ParsedRecord parsed = ParseRecordLine(text.substr(0, end));
    // The last line may lack its line end. Then end is npos, and npos + 1 would wrap to 0, remove
    // nothing and keep the loop running for ever, so the rest is dropped as a whole. For "a\nb"
    // the first pass removes 2 characters and the second 1.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!parsed) {
      continue;
    }
    const TraceRecord& r = *parsed;
    // Eighteen fields in the order of the header's eighteen names. The two lists are tied by
    // position alone, so a column added to one must be added to the other at the same place. A
    // record without an image leaves its four image cells empty.
    const std::vector<std::string> fields = {std::to_string(number),
                                             IsoUtcText(r.start),
                                             IsoUtcText(r.end),
                                             r.station,
                                             r.command,
                                             r.unit.serial_number,
                                             r.unit.port,
                                             r.unit.by_id,
                                             r.unit.id,
                                             VersionField(r.firmware_before),
                                             VersionField(r.firmware_after),
                                             r.image ? r.image->name : "",
                                             r.image ? VersionField(r.image->version) : "",
                                             r.image ? std::to_string(r.image->size) : "",
                                             r.image ? r.image->sha256 : "",
                                             std::string(UnitOutcomeName(r.outcome)),
                                             r.outcome_reason,
                                             r.outcome_text};
    for (std::size_t i = 0; i < fields.size(); ++i) {
      rows += (i == 0 ? "" : ",") + CsvField(fields[i]);
    }
    rows += "\r\n";
  }
  return rows;
}

// The maps become objects and the lists become arrays, written even when they are empty, so a
// script finds the same keys for each file. Each Begin call needs its End before the next key of
// the outer object is written.
std::string SummaryJson(const std::string& path, const RecordSummary& summary) {
  JsonWriter out;
  out.BeginObject().Key("file").String(path).Key("records").Int(summary.records);
  out.Key("per_outcome").BeginObject();
  for (const auto& [code, count] : summary.per_outcome) {
    out.Key(code).Int(count);
  }
  out.EndObject().Key("per_firmware").BeginObject();
  for (const auto& [version, count] : summary.per_firmware) {
    out.Key(version).Int(count);
  }
  out.EndObject().Key("failures").BeginArray();
  for (const RecordSummary::Failure& failure : summary.failures) {
    out.BeginObject()
        .Key("line")
        .Int(failure.line)
        .Key("unit")
        .String(failure.unit)
        .Key("outcome")
        .String(failure.code)
        .Key("text")
        .String(failure.text)
        .EndObject();
  }
  out.EndArray().Key("bad_lines").BeginArray();
  for (const RecordSummary::BadLine& bad : summary.bad_lines) {
    out.BeginObject().Key("line").Int(bad.line).Key("error").String(bad.error).EndObject();
  }
  out.EndArray().EndObject();
  return out.str() + "\n";
}

// Unlike the JSON form, this leaves out a section that has nothing to show: an empty file gives
// just the line with its count of 0 records.
std::string SummaryText(const std::string& path, const RecordSummary& summary) {
  std::string text = path + ": " + std::to_string(summary.records) +
                     (summary.records == 1 ? " record\n" : " records\n");
  std::string outcomes;
  // This list sets the order of the outcomes, whatever order the map has: counts of FAIL 2 and
  // PASS 5 print as "PASS 5, FAIL 2". A code that is not listed here does not appear in the line,
  // so a new outcome has to be added.
  for (const char* code : {"PASS", "SKIPPED", "FAIL", "ERROR", "INTERRUPTED"}) {
    const auto found = summary.per_outcome.find(code);
    if (found != summary.per_outcome.end()) {
      outcomes +=
          (outcomes.empty() ? "" : ", ") + std::string(code) + " " + std::to_string(found->second);
    }
  }
  if (!outcomes.empty()) {
    text += "  outcomes: " + outcomes + "\n";
  }
  std::string firmware;
  // Versions come in the map's own order, with no fixed list, since they are whatever the records
  // hold.
  for (const auto& [version, count] : summary.per_firmware) {
    firmware += (firmware.empty() ? "" : ", ") + version + " " + std::to_string(count);
  }
  if (!firmware.empty()) {
    text += "  firmware after: " + firmware + "\n";
  }
  if (!summary.failures.empty()) {
    text += "Failures:\n";
    for (const RecordSummary::Failure& failure : summary.failures) {
      text += "  line " + std::to_string(failure.line) + "  " +
              (failure.unit.empty() ? "(no unit)" : failure.unit) + "  " + failure.code + "  " +
              failure.text + "\n";
    }
  }
  if (!summary.bad_lines.empty()) {
    text += "Lines that are no record:\n";
    for (const RecordSummary::BadLine& bad : summary.bad_lines) {
      text += "  line " + std::to_string(bad.line) + ": " + bad.error + "\n";
    }
  }
  return text;
}

// The exit status tells whether the file could be read and summed up, not how the units fared:
// failures and bad lines in it still end in success.
int RecordsAction(const Tool& tool, const RecordsOptions& options) {
  const CommandContext context = tool.Context();
  // Checked before the file is read, so a contradictory command line is refused without touching
  // the file or waiting for standard input.
  if (options.csv && context.json) {
    return Fail(context, kExitUsageError, "--csv and --json: choose one");
  }
  const Outcome<std::string, std::string> text = ReadRecordFileText(options.path);
  if (!text) {
    return Fail(context, kExitUsageError, text.error());
  }
  // Computed for --csv as well, although CsvRows does not use it: the warning below needs its
  // bad_lines.
  const RecordSummary summary = SummariseRecords(*text);
  if (options.csv) {
    context.out << CsvRows(*text);
  } else if (context.json) {
    context.out << SummaryJson(options.path, summary);
  } else {
    context.out << SummaryText(options.path, summary);
  }
  // Flushed ahead of the warning, so that on a terminal showing both streams the warning comes
  // after the output it is about.
  context.out << std::flush;
  if ((options.csv || context.json) && !summary.bad_lines.empty()) {
    context.err << "tarvelctl: warning: " << options.path << ": " << summary.bad_lines.size()
                << (summary.bad_lines.size() == 1 ? " line is" : " lines are")
                << " no record (line " << summary.bad_lines.front().line << ": "
                << summary.bad_lines.front().error << ")\n"
                << std::flush;
  }
  return kExitSuccess;
}

}  // namespace

void SetupRecordsCommand(CLI::App& app, Tool& tool) {
  // The parser keeps references to these fields and fills them after this function has returned,
  // so the callback's copy of the shared pointer is what keeps them alive.
  auto options = std::make_shared<RecordsOptions>();
  CLI::App* records = app.add_subcommand(
      "records", "sum up a record file: outcomes, firmware, failures (no repeater needed)");
  records->add_option("file", options->path, "the record file (JSON Lines); - for stdin")
      ->required();
  records->add_flag("--csv", options->csv, "one row per record, for a spreadsheet");
  records->callback([&tool, options] { tool.exit_status = RecordsAction(tool, *options); });
}

}  // namespace tarvel::cli
