/*
 * Checks the trace record from being filled to being summed up. Results of an update, a
 * configuration save or a station run are merged into a TraceRecord, RecordLine turns it into one
 * line of JSON, and ParseRecordLine brings it back. SummariseRecords then reads a whole text of
 * such lines, including damaged ones. Order matters when results are merged: a save is recorded on
 * top of what the update left, and the outcome already there decides how much the save may change.
 */
#include "operations/trace_record.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "operations/checked_update.h"
#include "operations/config_save.h"

namespace tarvel {
namespace {

using std::chrono::milliseconds;
using std::chrono::system_clock;

// Gives a record with its fields filled, so that a field lost on the way out or back shows up in
// the comparison. Other tests take it as a base and change just what they need.
TraceRecord Full() {
  TraceRecord record;
  record.unit = {"FT12AB34", "/dev/ttyUSB0", "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0", ""};
  record.station = "line \"3\"\nbench";  // quotes and a line end stay inside the line
  record.command = "update";
  record.start = system_clock::time_point(milliseconds(1797707538250));
  // 61,230 ms is one minute and 1.230 seconds, which takes the end from 19:12:18.250 to
  // 19:13:19.480 and so crosses a minute in the printed time.
  record.end = record.start + milliseconds(61230);
  record.firmware_before = FirmwareVersion{1, 3};
  record.firmware_after = FirmwareVersion{1, 4};
  record.image =
      RecordImage{"repeater-1.4.bin", 13597, std::string(64, 'a'), FirmwareVersion{1, 4}};
  RepeaterConfig config = DefaultConfig();
  config.listen_can1 = 1;
  record.config_before = config;
  record.config_after = DefaultConfig();
  record.outcome = UnitOutcome::kFail;
  record.outcome_text = "The repeater reports version 1.3 after the update, not 1.4.";
  record.outcome_reason = "wrong-version";
  // The order is deliberately not alphabetical. A JSON reader that sorts its keys would hand back
  // "update" first, and the comparison of the durations after reading would fail.
  record.durations = {{"version_before", milliseconds(12)}, {"update", milliseconds(61200)}};
  return record;
}

TEST(TraceRecord, OneLineThatReadsBackWhole) {
  const TraceRecord record = Full();
  const std::string line = RecordLine(record);
  ASSERT_FALSE(line.empty());
  EXPECT_EQ(line.back(), '\n');
  // The first line end found must be the last character. The one inside the station name therefore
  // has to be escaped, or a single record would break into two lines.
  EXPECT_EQ(line.find('\n'), line.size() - 1);
  // The keys a reader of the file looks for, by an independent reader.
  const nlohmann::json json = nlohmann::json::parse(line);
  EXPECT_EQ(json["outcome"]["code"], "FAIL");
  EXPECT_EQ(json["image"]["sha256"], std::string(64, 'a'));
  EXPECT_EQ(json["start"], "2026-12-19T19:12:18.250Z");
  EXPECT_EQ(json["end"], "2026-12-19T19:13:19.480Z");
  EXPECT_EQ(json["unit"]["serial_number"], "FT12AB34");
  EXPECT_EQ(json["config_before"]["format"], "tarvel-config");
  // The flag is the number 1 in the structure but a boolean in the file; the comparison of
  // config_before further down shows that it turns back into the same number.
  EXPECT_EQ(json["config_before"]["listen_can1"], true);
  EXPECT_EQ(json["durations_ms"]["update"], 61200);

  // The parser is given the line without its line end, as a reader that splits a file into lines
  // would have it.
  const ParsedRecord read = ParseRecordLine(line.substr(0, line.size() - 1));
  ASSERT_TRUE(read.ok()) << read.error();
  // This refers into the parsed result and copies nothing, so `read` has to live as long as it is
  // used.
  const TraceRecord& back = *read;
  EXPECT_EQ(back.unit.by_id, record.unit.by_id);
  EXPECT_EQ(back.station, record.station);
  EXPECT_EQ(back.start, record.start);
  EXPECT_EQ(back.end, record.end);
  EXPECT_EQ(back.firmware_before, record.firmware_before);
  EXPECT_EQ(back.firmware_after, record.firmware_after);
  ASSERT_TRUE(back.image.has_value());
  EXPECT_EQ(back.image->size, 13597);
  EXPECT_EQ(back.image->version, record.image->version);
  EXPECT_EQ(back.config_before, record.config_before);
  EXPECT_EQ(back.config_after, record.config_after);
  EXPECT_EQ(back.outcome, UnitOutcome::kFail);
  EXPECT_EQ(back.outcome_text, record.outcome_text);
  EXPECT_EQ(back.outcome_reason, "wrong-version");
  EXPECT_EQ(back.durations, record.durations);
}

TEST(TraceRecord, UnknownsAreNull) {
  TraceRecord record;
  record.outcome = UnitOutcome::kError;
  // The object is const for a reason: on a non-const one, operator[] would insert a missing key as
  // null, and the check below would pass even if the key had never been written.
  const nlohmann::json json = nlohmann::json::parse(RecordLine(record));
  for (const char* key : {"firmware_before", "firmware_after", "image", "config_before"}) {
    EXPECT_TRUE(json[key].is_null()) << key;
  }
}

TEST(TraceRecord, TimesAreIsoUtcAndRefusedOtherwise) {
  // 951,782,400 seconds are exactly 11,016 days after the start of 1970, hence midnight. 2000 is a
  // leap year although it is divisible by 100, because it is also divisible by 400.
  const auto when = system_clock::time_point(milliseconds(951782400000));  // a leap day
  EXPECT_EQ(IsoUtcText(when), "2000-02-29T00:00:00.000Z");
  EXPECT_EQ(ParseIsoUtcText("2000-02-29T00:00:00.000Z"), when);
  // Each text breaks one rule: a day that 2001 lacks, an offset in place of Z, a blank in place of
  // T, hour 24, years out of range, nothing at all. As for the range, a signed 64-bit count of
  // nanoseconds reaches about 292 years to either side of 1970.
  for (const char* bad : {"2001-02-29T00:00:00.000Z", "2000-02-29T00:00:00.000+01:00",
                          "2000-02-29 00:00:00.000Z", "2000-02-29T24:00:00.000Z",
                          // Beyond what the clock holds: converting it would overflow.
                          "1013-12-19T19:57:46.739Z", "9999-12-31T23:59:59.999Z", ""}) {
    EXPECT_FALSE(ParseIsoUtcText(bad).has_value()) << bad;
  }
}

TEST(TraceRecord, LinesThatAreNoRecordAreRefused) {
  // The faults go from syntax to meaning: an empty line, an unclosed object, an array, an outcome
  // that is a string instead of an object, and a well-formed outcome with an unknown code.
  for (const char* bad : {"", "{\"unit\":{}", "[]", "{\"outcome\":\"PASS\"}",
                          "{\"outcome\":{\"code\":\"PASSED\"}}"}) {
    EXPECT_FALSE(ParseRecordLine(bad).ok()) << bad;
  }
}

// `transfer` tells whether the result gets a transfer and its times. `failure` is set in each row,
// but it changes the recorded outcome just where the transfer failed.
struct UpdateOutcomeCase {
  CheckedUpdateOutcome outcome;
  Failure failure;
  bool transfer;
  UnitOutcome recorded;
};

TEST(TraceRecord, AnUpdatesOutcomeSaysWhoseFaultItWas) {
  // The three rows with a failed transfer show the split: a refusal by the repeater is recorded as
  // FAIL, while a lost line or silence is an ERROR. The complete row carries a failure too and
  // still passes, so the outcome has to be looked at before the fault.
  const std::vector<UpdateOutcomeCase> cases = {
      {CheckedUpdateOutcome::kComplete, Failure::kNoReply, true, UnitOutcome::kPass},
      {CheckedUpdateOutcome::kSkipped, Failure::kNoReply, false, UnitOutcome::kSkipped},
      {CheckedUpdateOutcome::kWrongVersionAfter, Failure::kNoReply, true, UnitOutcome::kFail},
      {CheckedUpdateOutcome::kDowngradeRefused, Failure::kNoReply, false, UnitOutcome::kFail},
      {CheckedUpdateOutcome::kTransferFailed, Failure::kRefused, true, UnitOutcome::kFail},
      {CheckedUpdateOutcome::kTransferFailed, Failure::kLineLost, true, UnitOutcome::kError},
      {CheckedUpdateOutcome::kTransferFailed, Failure::kNoReply, true, UnitOutcome::kError},
      {CheckedUpdateOutcome::kImageRefused, Failure::kNoReply, false, UnitOutcome::kError},
      {CheckedUpdateOutcome::kVersionBeforeFailed, Failure::kNoReply, false, UnitOutcome::kError},
      {CheckedUpdateOutcome::kStopped, Failure::kNoReply, true, UnitOutcome::kInterrupted},
  };
  for (const UpdateOutcomeCase& c : cases) {
    CheckedUpdateResult result;
    result.outcome = c.outcome;
    result.fault.failure = c.failure;
    result.version_before = FirmwareVersion{1, 3};
    result.expected_version = FirmwareVersion{1, 4};
    if (c.outcome == CheckedUpdateOutcome::kImageRefused) {
      result.image =
          RefusedImageReason{ImageProblem::kForeign, "This file looks like a PNG picture"};
    }
    if (c.transfer) {
      // The two times differ, 500 and 520 ms, so that the duration checked below proves which one
      // was recorded as the update.
      result.transfer = UpdateResult{};
      result.transfer_time = milliseconds(500);
      result.total_time = milliseconds(520);
    }
    if (c.outcome == CheckedUpdateOutcome::kComplete ||
        c.outcome == CheckedUpdateOutcome::kWrongVersionAfter) {
      result.version_after = c.outcome == CheckedUpdateOutcome::kComplete ? FirmwareVersion{1, 4}
                                                                          : FirmwareVersion{1, 3};
    }
    TraceRecord record;
    RecordUpdate(result, record);
    EXPECT_EQ(record.outcome, c.recorded) << static_cast<int>(c.outcome);
    EXPECT_FALSE(record.outcome_text.empty()) << static_cast<int>(c.outcome);
    // The extra parentheses are needed: the preprocessor does not see braces as a group and would
    // split the macro's argument at the comma.
    EXPECT_EQ(record.firmware_before, (FirmwareVersion{1, 3}));
    if (!result.written()) {
      // Nothing written: the unit holds what it held.
      EXPECT_EQ(record.firmware_after, (FirmwareVersion{1, 3})) << static_cast<int>(c.outcome);
    }
    if (c.transfer) {
      EXPECT_EQ(record.durations.front(), std::pair(std::string("update"), milliseconds(500)));
    }
  }
}

TEST(TraceRecord, AFailedSaveFailsAPassedUpdateButNotTheOtherWayRound) {
  // Held and stored configurations are separate fields, so the test can tell what was read before
  // the write from what the repeater held after it.
  SaveResult written;
  written.outcome = SaveOutcome::kWritten;
  written.held = DefaultConfig();
  written.write.verdict = WriteVerdict::kWritten;
  written.write.stored = DefaultConfig();
  written.write.stored.listen_can0 = 1;
  SaveResult differs = written;
  differs.outcome = SaveOutcome::kDiffers;
  differs.write.verdict = WriteVerdict::kDiffers;
  SaveResult unread;
  unread.outcome = SaveOutcome::kReadFailed;

  TraceRecord alone;
  // A save on a fresh record stands on its own: it sets the outcome, takes config_before from
  // `held` and config_after from `write.stored`, and adds its duration at the end.
  RecordSave(written, milliseconds(80), alone);
  EXPECT_EQ(alone.outcome, UnitOutcome::kPass);
  EXPECT_EQ(alone.config_before, DefaultConfig());
  EXPECT_EQ(alone.config_after, written.write.stored);
  EXPECT_EQ(alone.durations.back(), std::pair(std::string("configuration"), milliseconds(80)));

  TraceRecord skipped;
  skipped.outcome = UnitOutcome::kSkipped;
  skipped.outcome_text = "The repeater already runs version 1.4; nothing was written.";
  // A good save does not turn SKIPPED into PASS, but its words must join the text, because
  // otherwise the record would still claim that nothing was written.
  RecordSave(written, milliseconds(80), skipped);
  EXPECT_EQ(skipped.outcome, UnitOutcome::kSkipped);
  EXPECT_NE(skipped.outcome_text.find("read-back holds it"), std::string::npos);

  TraceRecord passed;
  passed.outcome = UnitOutcome::kPass;
  passed.outcome_text = "Update complete.";
  // An earlier pass gives way to the worse result: the read-back differs, so the unit as a whole
  // fails.
  RecordSave(differs, milliseconds(80), passed);
  EXPECT_EQ(passed.outcome, UnitOutcome::kFail);

  TraceRecord failed;
  failed.outcome = UnitOutcome::kFail;
  failed.outcome_text = "The repeater reports version 1.3 after the update, not 1.4.";
  // Here the earlier failure wins and its text stays as it was, so the reason for the failure is
  // not buried under a successful save.
  RecordSave(written, milliseconds(80), failed);
  EXPECT_EQ(failed.outcome, UnitOutcome::kFail);
  EXPECT_EQ(failed.outcome_text, "The repeater reports version 1.3 after the update, not 1.4.");

  TraceRecord no_read;
  RecordSave(unread, milliseconds(3), no_read);
  EXPECT_EQ(no_read.outcome, UnitOutcome::kError);
  // Without a successful read there is no earlier configuration to record, and the field has to
  // stay empty instead of holding a default one.
  EXPECT_FALSE(no_read.config_before.has_value());
}

TEST(TraceRecord, AStationUnitsRunIsRecordedAsItEnded) {
  StationUnitResult unit;
  unit.outcome = UnitOutcome::kError;
  unit.reason = "the line was lost during the update at 41 %";
  unit.code = "line-lost";
  unit.version_before = FirmwareVersion{1, 3};
  unit.version_after = FirmwareVersion{1, 3};
  unit.config_before = DefaultConfig();
  unit.update_time = milliseconds(4000);
  TraceRecord record;
  // The station's `reason` becomes the outcome text and its short `code` the outcome reason; the
  // two names cross over, which is easy to get wrong.
  RecordStationUnit(unit, record);
  const ParsedRecord back = ParseRecordLine(RecordLine(record));
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back->outcome, UnitOutcome::kError);
  EXPECT_EQ(back->outcome_reason, "line-lost");
  EXPECT_EQ(back->outcome_text, unit.reason);
  EXPECT_EQ(back->config_before, DefaultConfig());
  EXPECT_FALSE(back->config_after.has_value());
  // The update stands at index 1, so another duration goes before it, and that order has to
  // survive writing and reading.
  EXPECT_EQ(back->durations[1], std::pair(std::string("update"), milliseconds(4000)));
}

TEST(TraceRecord, SummaryCountsOutcomesFirmwareAndNamesFailuresAndBadLines) {
  TraceRecord pass = Full();
  pass.outcome = UnitOutcome::kPass;
  TraceRecord fail = Full();
  // With the serial number emptied, the id names the unit, although the port and by-id path are
  // still set. The record below has just a port, so that becomes its name.
  fail.unit.serial_number = "";
  fail.unit.id = "BOARD-7";
  fail.firmware_after = FirmwareVersion{1, 3};
  TraceRecord error;
  error.unit.port = "/dev/ttyUSB2";
  error.outcome = UnitOutcome::kError;
  error.outcome_text = "no reply";
  const std::string text = RecordLine(pass) + RecordLine(fail) + "{\"unit\":\n" +
                           RecordLine(error) + RecordLine(pass) + "{\"unit\":{\"se";
  const RecordSummary summary = SummariseRecords(text);
  EXPECT_EQ(summary.records, 4);
  EXPECT_EQ(summary.per_outcome,
            (std::map<std::string, int>{{"PASS", 2}, {"FAIL", 1}, {"ERROR", 1}}));
  // The record without a version after the update is counted as "unknown", so these counts add up
  // to the four records as well.
  EXPECT_EQ(summary.per_firmware,
            (std::map<std::string, int>{{"1.4", 2}, {"1.3", 1}, {"unknown", 1}}));
  ASSERT_EQ(summary.failures.size(), 2u);
  EXPECT_EQ(summary.failures[0].line, 2);
  EXPECT_EQ(summary.failures[0].unit, "BOARD-7");
  EXPECT_EQ(summary.failures[1].unit, "/dev/ttyUSB2");
  EXPECT_EQ(summary.failures[1].text, "no reply");
  ASSERT_EQ(summary.bad_lines.size(), 2u);
  EXPECT_EQ(summary.bad_lines[0].line, 3);
  EXPECT_EQ(summary.bad_lines[1].line, 6);
  EXPECT_NE(summary.bad_lines[1].error.find("torn"), std::string::npos);
}

}  // namespace
}  // namespace tarvel
