// The traceability record: one JSON object per unit and run, one line of a JSON Lines file, that
// says months later what a unit received, when, and whether it passed:
//
//   {"unit":{"serial_number":"FT12AB34","port":"/dev/ttyUSB0","by_id":"/dev/serial/by-id/...",
//    "id":""},"station":"line-3","command":"update","start":"2026-12-19T19:20:01.250Z",
//    "end":"2026-12-19T19:21:04.031Z","firmware_before":"1.3","firmware_after":"1.4",
//    "image":{"name":"repeater-1.4.bin","size":13597,"sha256":"9f86...","version":"1.4"},
//    "config_before":{...},"config_after":{...},"outcome":{"code":"PASS","text":"...","reason":""},
//    "durations_ms":{"version_before":12,"update":61230,"version_after":11}}
//
// A configuration is the object of `config export` (format "tarvel-config", version 1, the six
// slots with their codes, the listen modes), so `config apply` can put it back. Keys whose value
// is not known are null (a firmware not read, no image, no configuration). Portable: writing the
// line to a file is record_file.h's.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "device/repeater_config.h"
#include "device/status_counters.h"
#include "link/outcome.h"
#include "operations/station_unit.h"

namespace tarvel {

struct CheckedUpdateResult;
struct SaveResult;

// A record's outcome is the station's UnitOutcome (PASS, SKIPPED, FAIL, ERROR, INTERRUPTED):
// for an update or a configuration alone, ERROR also stands for the station's failures (a file
// that could not be read, an image refused before anything was sent).
std::optional<UnitOutcome> ParseUnitOutcomeName(std::string_view name);

struct RecordUnit {
  std::string serial_number;  // the USB serial number, where the port has one
  std::string port;           // as opened: /dev/ttyUSB0, COM3
  std::string by_id;          // the by-id name, where there is one
  std::string id;             // an id typed or scanned at a fixture
};

struct RecordImage {
  std::string name;  // the file's name
  std::int64_t size = 0;
  std::string sha256;
  std::optional<FirmwareVersion> version;  // the manifest's
};

struct TraceRecord {
  RecordUnit unit;
  std::string station;
  std::string command;  // "update", "config set", "config apply", "station"
  std::chrono::system_clock::time_point start{};
  std::chrono::system_clock::time_point end{};
  std::optional<FirmwareVersion> firmware_before;
  std::optional<FirmwareVersion> firmware_after;
  std::optional<RecordImage> image;
  std::optional<RepeaterConfig> config_before;
  std::optional<RepeaterConfig> config_after;  // as read back
  UnitOutcome outcome = UnitOutcome::kError;
  std::string outcome_text;
  std::string outcome_reason;  // a short code where there is one: "line-lost", "wrong-version"
  // Each step's name and its duration, in the order they ran.
  std::vector<std::pair<std::string, std::chrono::milliseconds>> durations;
};

// "2026-12-19T19:20:01.250Z".
std::string IsoUtcText(std::chrono::system_clock::time_point when);
std::optional<std::chrono::system_clock::time_point> ParseIsoUtcText(std::string_view text);

// The record as one line of JSON ending in "\n" (no newline inside it).
std::string RecordLine(const TraceRecord& record);

// The record, or why the line is none ("not a JSON object", "no \"outcome\"").
using ParsedRecord = Outcome<TraceRecord, std::string>;
// Reads one line (without its newline) written by RecordLine; unknown keys are left alone, so a
// later writer's additions do not make old readers refuse its lines.
ParsedRecord ParseRecordLine(std::string_view line);

// What a checked update means for the record: its outcome, its text, the firmware before and
// after, and the steps' durations (added to record).
void RecordUpdate(const CheckedUpdateResult& result, TraceRecord& record);
// What a Save means for the record: outcome and text (unless an update already failed), the
// configuration before and as read back, the step's duration.
void RecordSave(const SaveResult& result, std::chrono::milliseconds took, TraceRecord& record);

// What a station's unit run means for the record: outcome, reason and its code, the firmware and
// configurations before and after, each step's duration.
void RecordStationUnit(const StationUnitResult& result, TraceRecord& record);

// A record file summed up: per outcome, per firmware after, the failures with their reasons, and
// the lines that are no record (a torn last line after a power cut, anything else).
struct RecordSummary {
  int records = 0;
  std::map<std::string, int> per_outcome;   // "PASS" -> 12
  std::map<std::string, int> per_firmware;  // firmware after ("1.4"; "unknown" when not read)
  struct Failure {
    int line = 0;      // 1-based
    std::string unit;  // serial number, else id, else port
    std::string code;  // FAIL, ERROR, INTERRUPTED
    std::string text;
  };
  std::vector<Failure> failures;
  struct BadLine {
    int line = 0;
    std::string error;  // "torn (no newline at the end of the file)", "not JSON"
  };
  std::vector<BadLine> bad_lines;
};
RecordSummary SummariseRecords(std::string_view file_text);

}  // namespace tarvel
