/*
 * Turns the results of an update, a configuration save or a whole station run into a trace record,
 * writes a record as one line of JSON, and reads such lines back for a summary. RecordUpdate and
 * RecordSave build one record together and must run in that order, since RecordSave takes a filled
 * outcome_text as the sign of an earlier update; RecordStationUnit fills its fields in one go.
 * Reading is lenient: a line needs a valid outcome, while other fields that are missing or
 * malformed mostly become empty. SummariseRecords goes through a file's text line by line and
 * counts unreadable lines apart.
 */
#include "operations/trace_record.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "device/version_text.h"
#include "operations/checked_update.h"
#include "operations/config_save.h"
#include "operations/fault_text.h"
#include "operations/update_text.h"
#include "timing/bit_timing.h"

namespace tarvel {
namespace {

using Json = nlohmann::ordered_json;

// Writes null for an unknown version, so the key is present in each record.
Json VersionJson(const std::optional<FirmwareVersion>& version) {
  return version ? Json(VersionNumberText(*version)) : Json(nullptr);
}

// The object of `config export`, version 1.
Json ConfigJson(const std::optional<RepeaterConfig>& config) {
  if (!config) {
    return nullptr;
  }
  Json slots = Json::array();
  for (int i = 0; i < kSlotCount; ++i) {
    const BitTiming& t = config->slots[static_cast<std::size_t>(i)];
    // Slots are numbered from 1 in the JSON and from 0 in the array. Rate and sample point are
    // there for people and other programs; ConfigFrom reads neither, nor the slot number, and goes
    // by position.
    slots.push_back({{"slot", i + 1},
                     {"bit_rate_kbps", t.bit_rate_kbps},
                     {"sample_point_pct", t.sample_point_pct},
                     {"prescaler", t.prescaler},
                     {"seg_a", t.seg_a},
                     {"seg_b", t.seg_b},
                     {"seg_c", t.seg_c}});
  }
  // The listen fields become true or false, so any value but 0 comes back as 1 when the line is
  // read.
  return {{"format", "tarvel-config"},
          {"version", 1},
          {"slots", slots},
          {"listen_can0", config->listen_can0 != 0},
          {"listen_can1", config->listen_can1 != 0}};
}

// Lenient where the writer is ours: the codes of each slot, the rates recomputed from them.
std::optional<RepeaterConfig> ConfigFrom(const Json& json) {
  // A different number of slots rejects the whole configuration instead of filling just a part of
  // it.
  if (!json.is_object() || !json.contains("slots") || !json["slots"].is_array() ||
      json["slots"].size() != kSlotCount) {
    return std::nullopt;
  }
  RepeaterConfig config;
  for (std::size_t i = 0; i < kSlotCount; ++i) {
    const Json& slot = json["slots"][i];
    // Codes travel as bytes: anything else is no configuration a repeater held.
    for (const char* key : {"prescaler", "seg_a", "seg_b", "seg_c"}) {
      // The order matters: contains needs an object, indexing a const object needs the key to
      // exist, and get needs a number. 255 is taken; 256, -1 and 1.5 each reject the whole
      // configuration.
      if (!slot.is_object() || !slot.contains(key) || !slot[key].is_number_integer() ||
          slot[key].get<std::int64_t>() < 0 || slot[key].get<std::int64_t>() > 255) {
        return std::nullopt;
      }
    }
    config.slots[i].prescaler = slot["prescaler"].get<std::int32_t>();
    config.slots[i].seg_a = slot["seg_a"].get<std::int32_t>();
    config.slots[i].seg_b = slot["seg_b"].get<std::int32_t>();
    config.slots[i].seg_c = slot["seg_c"].get<std::int32_t>();
  }
  config.listen_can0 = json.value("listen_can0", false) ? 1 : 0;
  config.listen_can1 = json.value("listen_can1", false) ? 1 : 0;
  // Has to follow the loop: until here the slots hold only codes, and the rates are worked out
  // from them.
  RecomputeRatesFromCodes(config);
  return config;
}

// Null, a missing field passed in as null, and any other value that is not a string give no
// version.
std::optional<FirmwareVersion> VersionFrom(const Json& json) {
  return json.is_string() ? ParseVersionText(json.get<std::string>()) : std::nullopt;
}

// Gives an empty string when the key is missing or holds another type, so callers cannot tell
// those from text that was written empty.
std::string StringFrom(const Json& object, const char* key) {
  return object.is_object() && object.contains(key) && object[key].is_string()
             ? object[key].get<std::string>()
             : std::string();
}

}  // namespace

// The reverse of UnitOutcomeName, found by trying each name, so the spellings stand in one place.
// The match is exact: "pass" is not found. A new outcome must be added to this list or its records
// cannot be read.
std::optional<UnitOutcome> ParseUnitOutcomeName(std::string_view code) {
  for (const UnitOutcome outcome : {UnitOutcome::kPass, UnitOutcome::kSkipped, UnitOutcome::kFail,
                                    UnitOutcome::kError, UnitOutcome::kInterrupted}) {
    if (UnitOutcomeName(outcome) == code) {
      return outcome;
    }
  }
  return std::nullopt;
}

std::string IsoUtcText(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  const auto ms = time_point_cast<milliseconds>(when);
  // floor, not a plain cast, keeps the time of day positive before 1970: -1 ms falls on day -1
  // with 86399999 ms left, which is 1969-12-31T23:59:59.999Z.
  const sys_days day = floor<days>(ms);
  const year_month_day date{day};
  const hh_mm_ss<milliseconds> time{ms - day};
  char text[32];
  // Fixed widths with leading zeros make the text 24 characters for a four-digit year, the length
  // ParseIsoUtcText insists on, and let the times sort as text.
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()),
                static_cast<int>(time.subseconds().count()));
  return text;
}

std::optional<std::chrono::system_clock::time_point> ParseIsoUtcText(std::string_view text) {
  using namespace std::chrono;
  int y = 0;
  unsigned mo = 0;
  unsigned d = 0;
  int h = 0;
  int mi = 0;
  int s = 0;
  int ms = 0;
  char tail = 0;
  // sscanf needs a terminated string, which a string_view does not promise.
  const std::string copy(text);
  // The length rules out text after the Z, and the count of 8 means that all seven numbers and the
  // last character were found. "2024-05-06T07:08:09.010Z" gives 10 for the milliseconds.
  if (text.size() != 24 ||
      std::sscanf(copy.c_str(), "%4d-%2u-%2uT%2d:%2d:%2d.%3d%c", &y, &mo, &d, &h, &mi, &s, &ms,
                  &tail) != 8 ||
      tail != 'Z') {
    return std::nullopt;
  }
  // The system clock counts nanoseconds in 64 bits: about 292 years either side of 1970. A
  // record's times lie after 1970; a year outside that span would overflow when converted.
  if (y < 1970 || y > 2200) {
    return std::nullopt;
  }
  const year_month_day date{year{y}, month{mo}, day{d}};
  // date.ok() refuses days such as 30 February. The tests against negative values are needed
  // because %2d also takes "-1". Second 60 is let through for leap seconds and rolls over:
  // 23:59:60 becomes 00:00:00 of the next day.
  if (!date.ok() || h > 23 || mi > 59 || s > 60 || h < 0 || mi < 0 || s < 0 || ms < 0) {
    return std::nullopt;
  }
  return sys_days{date} + hours{h} + minutes{mi} + seconds{s} + milliseconds{ms};
}

// Makes the line that AppendRecordLine can write as it stands, closing newline included. The
// ordered JSON type keeps the keys in the order they are assigned here, so records share one
// layout.
std::string RecordLine(const TraceRecord& record) {
  Json line;
  line["unit"] = {{"serial_number", record.unit.serial_number},
                  {"port", record.unit.port},
                  {"by_id", record.unit.by_id},
                  {"id", record.unit.id}};
  line["station"] = record.station;
  line["command"] = record.command;
  line["start"] = IsoUtcText(record.start);
  line["end"] = IsoUtcText(record.end);
  line["firmware_before"] = VersionJson(record.firmware_before);
  line["firmware_after"] = VersionJson(record.firmware_after);
  if (record.image) {
    line["image"] = {{"name", record.image->name},
                     {"size", record.image->size},
                     {"sha256", record.image->sha256},
                     {"version", VersionJson(record.image->version)}};
  } else {
    // Null tells a run without an image from one whose image has empty fields.
    line["image"] = nullptr;
  }
  line["config_before"] = ConfigJson(record.config_before);
  line["config_after"] = ConfigJson(record.config_after);
  line["outcome"] = {{"code", UnitOutcomeName(record.outcome)},
                     {"text", record.outcome_text},
                     {"reason", record.outcome_reason}};
  Json durations = Json::object();
  for (const auto& [step, took] : record.durations) {
    // Keyed by step name: should a name occur twice in the list, the later duration replaces the
    // earlier one.
    durations[step] = took.count();
  }
  line["durations_ms"] = durations;
  // dump() escapes control characters, so no newline can stand inside the line; invalid UTF-8
  // (a serial number the system gave as bytes) is replaced rather than thrown on.
  return line.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

// Expects a single line. Only the outcome is required, since a record without one could not be
// counted; the order of the checks also matters, as the lookups below need an object.
ParsedRecord ParseRecordLine(std::string_view text) {
  // Without exceptions a syntax error gives a discarded value, so a torn line becomes an ordinary
  // failure for the caller to report.
  const Json line = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (line.is_discarded() || !line.is_object()) {
    return FailWith("not a JSON object");
  }
  if (!line.contains("outcome") || !line["outcome"].is_object()) {
    return FailWith("no \"outcome\"");
  }
  // A code that is missing or not a string arrives here as an empty string, which matches no name.
  const std::optional<UnitOutcome> outcome =
      ParseUnitOutcomeName(StringFrom(line["outcome"], "code"));
  if (!outcome) {
    return FailWith("\"outcome\" has no code PASS, SKIPPED, FAIL, ERROR or INTERRUPTED");
  }
  TraceRecord record;
  record.outcome = *outcome;
  record.outcome_text = StringFrom(line["outcome"], "text");
  record.outcome_reason = StringFrom(line["outcome"], "reason");
  if (line.contains("unit")) {
    const Json& unit = line["unit"];
    // If "unit" is not an object, each of the four lookups gives an empty string.
    record.unit = {StringFrom(unit, "serial_number"), StringFrom(unit, "port"),
                   StringFrom(unit, "by_id"), StringFrom(unit, "id")};
  }
  record.station = StringFrom(line, "station");
  record.command = StringFrom(line, "command");
  // A time that cannot be read does not reject the record; start keeps the value it was created
  // with.
  if (const auto start = ParseIsoUtcText(StringFrom(line, "start"))) {
    record.start = *start;
  }
  if (const auto end = ParseIsoUtcText(StringFrom(line, "end"))) {
    record.end = *end;
  }
  // A missing key is replaced by null, which VersionFrom turns into no version.
  record.firmware_before = VersionFrom(line.value("firmware_before", Json()));
  record.firmware_after = VersionFrom(line.value("firmware_after", Json()));
  if (line.contains("image") && line["image"].is_object()) {
    const Json& image = line["image"];
    RecordImage read;
    read.name = StringFrom(image, "name");
    read.sha256 = StringFrom(image, "sha256");
    // A size that is missing or no whole number becomes 0, and the rest of the image is kept.
    read.size = image.contains("size") && image["size"].is_number_integer()
                    ? image["size"].get<std::int64_t>()
                    : 0;
    read.version = VersionFrom(image.value("version", Json()));
    record.image = read;
  }
  record.config_before = ConfigFrom(line.value("config_before", Json()));
  record.config_after = ConfigFrom(line.value("config_after", Json()));
  if (line.contains("durations_ms") && line["durations_ms"].is_object()) {
    for (const auto& [step, took] : line["durations_ms"].items()) {
      // Steps whose duration is not a whole number are left out; the others keep the order they
      // have in the line.
      if (took.is_number_integer()) {
        record.durations.emplace_back(step, std::chrono::milliseconds(took.get<std::int64_t>()));
      }
    }
  }
  return record;
}

// Adds an update's result to a record the caller has begun; outcome_reason is not touched. If a
// configuration is saved in the same run, this must come before RecordSave.
void RecordUpdate(const CheckedUpdateResult& result, TraceRecord& record) {
  if (result.version_before) {
    record.firmware_before = result.version_before;
  }
  record.firmware_after = result.version_after;
  if (!result.written()) {
    // Nothing was written: the unit holds what it held.
    record.firmware_after = result.version_before;
  }
  // What is left besides the transfer is booked as version reads: a total of 42000 ms with 41400
  // ms of transfer leaves 600.
  const std::chrono::milliseconds rest = result.total_time - result.transfer_time;
  if (result.transfer) {
    record.durations.emplace_back("update", result.transfer_time);
    // Without a transfer the whole time went into the version check, so it gets one entry under
    // another name. If not even that version came, no duration is recorded.
    record.durations.emplace_back("versions", rest);
  } else if (result.version_before) {
    record.durations.emplace_back("version_before", result.total_time);
  }
  record.outcome_text = CheckedUpdateText(result);
  // Checked before the switch, because a stop within an exchange can surface as a failed read or
  // transfer, which would otherwise count as ERROR. An update that succeeded all the same keeps
  // its own outcome.
  if (result.fault.failure == Failure::kStopped && !result.succeeded()) {
    record.outcome = UnitOutcome::kInterrupted;  // Ctrl-C within an exchange
    return;
  }
  // There is no default, so an outcome added later without a case would leave record.outcome as it
  // was.
  switch (result.outcome) {
    case CheckedUpdateOutcome::kComplete:
    case CheckedUpdateOutcome::kPlanned:
      record.outcome = UnitOutcome::kPass;
      break;
    case CheckedUpdateOutcome::kSkipped:
      record.outcome = UnitOutcome::kSkipped;
      break;
    case CheckedUpdateOutcome::kDowngradeRefused:
    case CheckedUpdateOutcome::kWrongVersionAfter:
      record.outcome = UnitOutcome::kFail;
      break;
    case CheckedUpdateOutcome::kTransferFailed:
      // The repeater refused a block or the image: the unit's failure; silence or a lost line is
      // the line's.
      record.outcome =
          result.fault.failure == Failure::kRefused ? UnitOutcome::kFail : UnitOutcome::kError;
      break;
    case CheckedUpdateOutcome::kStopped:
    case CheckedUpdateOutcome::kDeclined:
      record.outcome = UnitOutcome::kInterrupted;
      break;
    case CheckedUpdateOutcome::kVersionAfterFailed:
      // The missing version alone does not decide: the result's own verdict on the update does.
      record.outcome = result.succeeded() ? UnitOutcome::kPass : UnitOutcome::kError;
      break;
    case CheckedUpdateOutcome::kImageRefused:
      // The repeater refused the image's start: the unit's; an image the checks refused is the
      // station's, and nothing was sent.
      record.outcome = result.transfer ? UnitOutcome::kFail : UnitOutcome::kError;
      break;
    case CheckedUpdateOutcome::kVersionBeforeFailed:
      record.outcome = UnitOutcome::kError;
      break;
  }
}

// Works out the save's own outcome and text first and merges them with an earlier update's at the
// end. The duration and the configurations are recorded whichever outcome wins.
void RecordSave(const SaveResult& result, std::chrono::milliseconds took, TraceRecord& record) {
  record.durations.emplace_back("configuration", took);
  if (result.outcome != SaveOutcome::kReadFailed) {
    record.config_before = result.held;
  }
  // These three verdicts rest on a read-back, so write.stored is what the repeater returned. With
  // any other verdict config_after is not set from the write.
  const bool read_back = result.write.verdict == WriteVerdict::kWritten ||
                         result.write.verdict == WriteVerdict::kNotWritten ||
                         result.write.verdict == WriteVerdict::kDiffers;
  if (result.outcome == SaveOutcome::kUnchanged) {
    record.config_after = result.held;  // read just now, and nothing written
  } else if (read_back) {
    record.config_after = result.write.stored;
  }
  UnitOutcome outcome = UnitOutcome::kPass;
  std::string text;
  switch (result.outcome) {
    case SaveOutcome::kWritten:
      text = "The configuration was written and the read-back holds it.";
      break;
    case SaveOutcome::kUnchanged:
    case SaveOutcome::kPlanned:
      text = "The repeater already held the configuration.";
      break;
    case SaveOutcome::kStopped:
      outcome = UnitOutcome::kInterrupted;
      text = "Stopped before the configuration was written.";
      break;
    case SaveOutcome::kReadFailed:
      outcome = UnitOutcome::kError;
      text = "Communication failure: " + FaultText(result.fault) +
             " reading the configuration; nothing was written.";
      break;
    case SaveOutcome::kNotWritten:
      // As in RecordUpdate, a refusal is the unit's failure and any other fault the line's.
      outcome =
          result.fault.failure == Failure::kRefused ? UnitOutcome::kFail : UnitOutcome::kError;
      text = "The configuration was not written (" + FaultText(result.fault) +
             "); the read-back holds the old one.";
      break;
    case SaveOutcome::kDiffers:
      outcome = UnitOutcome::kFail;
      text = "The read-back holds neither the old configuration nor the one written.";
      break;
    case SaveOutcome::kUnknown:
      outcome = UnitOutcome::kError;
      text = "Communication failure: " + FaultText(result.fault) +
             "; no read-back came, the repeater may hold either.";
      break;
  }
  // Overrides what the switch chose: a read cut short by Ctrl-C would otherwise be an ERROR.
  if (result.fault.failure == Failure::kStopped && !result.succeeded()) {
    outcome = UnitOutcome::kInterrupted;  // Ctrl-C within an exchange
  }
  // After an update (outcome_text set): a failed update stays the record's outcome; a passed or
  // skipped one takes the configuration's failure, and its text goes on.
  const bool after_update = !record.outcome_text.empty();
  if (after_update && record.outcome != UnitOutcome::kPass &&
      record.outcome != UnitOutcome::kSkipped) {
    return;
  }
  // After an update a successful save changes nothing: SKIPPED stays SKIPPED. A save that failed
  // replaces it, so PASS followed by a differing read-back becomes FAIL. Without an update the
  // save's outcome stands alone.
  if (!after_update || outcome != UnitOutcome::kPass) {
    record.outcome = outcome;
  }
  record.outcome_text = after_update ? record.outcome_text + " " + text : text;
}

// Overwrites the fields below whatever they held. Unit, station, command, times and image are not
// set here and remain the caller's to fill in. The text is empty for a passed or skipped unit,
// which has no reason.
void RecordStationUnit(const StationUnitResult& result, TraceRecord& record) {
  record.outcome = result.outcome;
  record.outcome_text = result.reason;
  record.outcome_reason = result.code;
  record.firmware_before = result.version_before;
  record.firmware_after = result.version_after;
  record.config_before = result.config_before;
  record.config_after = result.config_after;
  // Replaces the list instead of adding to it. All four names are written, with 0 for a step that
  // did not run; the total also covers the time between steps, so it can exceed their sum.
  record.durations = {{"versions", result.version_time},
                      {"update", result.update_time},
                      {"configuration", result.config_time},
                      {"total", result.total_time}};
}

RecordSummary SummariseRecords(std::string_view text) {
  RecordSummary summary;
  int number = 0;
  while (!text.empty()) {
    // Blank lines are counted before they are skipped, so the number matches what an editor shows.
    // For "a\n\nb" the lines are 1 and 3.
    ++number;
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // The last line may lack its newline: substr then takes the rest, and everything is removed
    // here, which ends the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty()) {
      continue;
    }
    const ParsedRecord parsed = ParseRecordLine(line);
    if (!parsed) {
      // A bad line is noted and the reading goes on. One without a newline was cut off at the end
      // of the file; one with a newline may be a torn line that a later append closed.
      summary.bad_lines.push_back(
          {number, end == std::string_view::npos
                       ? "torn: the file ends in the middle of this line (a write cut off)"
                       : parsed.error() + " (a line torn by a cut-off write is closed this way)"});
      continue;
    }
    const TraceRecord& record = *parsed;
    // A last line without a newline still counts if it parses as a whole record.
    ++summary.records;
    ++summary.per_outcome[std::string(UnitOutcomeName(record.outcome))];
    // Records without a version after the run are grouped under "unknown", so these counts add up
    // to the number of records.
    ++summary.per_firmware[record.firmware_after ? VersionNumberText(*record.firmware_after)
                                                 : "unknown"];
    if (record.outcome == UnitOutcome::kFail || record.outcome == UnitOutcome::kError ||
        record.outcome == UnitOutcome::kInterrupted) {
      // Names the unit by the first of serial number, id and port that is not empty; if all are
      // empty, the name is too.
      const std::string unit = !record.unit.serial_number.empty() ? record.unit.serial_number
                               : !record.unit.id.empty()          ? record.unit.id
                                                                  : record.unit.port;
      summary.failures.push_back(
          {number, unit, std::string(UnitOutcomeName(record.outcome)), record.outcome_text});
    }
  }
  return summary;
}

}  // namespace tarvel
