/*
 * Runs a Save against a scripted repeater that holds a configuration, and checks the requests, the
 * outcome, the repeater's final state and the words shown. A Save reads the configuration, asks
 * the caller for the wanted one, plans the change and, if something is left to write, writes it
 * and reads it back. The read-back and not the reply to the write decides whether the Save
 * succeeded. The fixture therefore sets storing, acknowledging and answering reads independently
 * of each other.
 */
#include "operations/config_save.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "device/command_codes.h"
#include "device/repeater_config.h"
#include "scripted_repeater.h"

namespace tarvel {
namespace {

using testing::Payload;
using testing::RequestCodes;
using testing::ScriptedRepeater;

// 250 kbit/s at 75 % on other codes than the default's (divider 12, 16 quanta).
const BitTiming k250At75OtherCodes = TimingFromCodes(11, 5, 4, 3);
const BitTiming k500At75 = TimingFromCodes(7, 3, 3, 2);

// A repeater that holds a configuration: it answers reads with it and, as the case says, stores
// writes and acknowledges them.
struct HeldRepeater {
  RepeaterConfig held = DefaultConfig();
  bool answers_read = true;
  bool stores = true;
  // The reply to a write, sent whether or not the write was stored; empty means no reply at all.
  std::optional<Payload> write_reply = Payload{0x86};
  bool read_back_answers = true;
  // Set by the first write, even one that is not stored or answered.
  bool write_came = false;  // reads after it are read-backs

  // The script works on this object through its pointer, so held shows the repeater's state after
  // the run, and the object must outlive the repeater.
  ScriptedRepeater Make() {
    return ScriptedRepeater([this](const Payload& request) -> std::optional<Payload> {
      if (request[0] == kCmdWriteConfig) {
        write_came = true;
        if (stores) {
          // Only a payload that decodes replaces what is held; otherwise the old configuration
          // stays.
          if (const Outcome<RepeaterConfig> written = DecodeConfigPayload(request)) {
            held = *written;
          }
        }
        return write_reply;
      }
      // Before a write the first flag decides whether a read is answered, afterwards the second,
      // so the initial read and the read-back can fail separately.
      if (write_came ? !read_back_answers : !answers_read) {
        return std::nullopt;
      }
      // Every answered read returns what is held at that moment, so a write that was not stored
      // shows up in the read-back.
      const auto payload = EncodeConfigPayload(ReplyCode(kCmdReadConfig), held);
      return Payload(payload.begin(), payload.end());
    });
  }
};

// One Save: the repeater, the request, and the outcome, exchanges and final state expected.
struct SaveCase {
  std::string name;
  HeldRepeater repeater;
  RepeaterConfig wanted;
  bool dry_run;
  bool stop;
  SaveOutcome outcome;
  std::vector<int> exchanges;  // request codes, in order
  RepeaterConfig after;        // what the repeater holds at the end
};

RepeaterConfig WithSlot(std::size_t index, const BitTiming& timing) {
  RepeaterConfig config = DefaultConfig();
  config.slots[index] = timing;
  return config;
}

// A repeater that behaves normally and starts from the given configuration.
HeldRepeater Holding(const RepeaterConfig& config) {
  HeldRepeater repeater;
  repeater.held = config;
  return repeater;
}

class SaveTest : public ::testing::TestWithParam<SaveCase> {};

TEST_P(SaveTest, WritesOnlyWhatChangesAndJudgesTheReadBack) {
  // A copy, because the script changes the held configuration, which is compared with the expected
  // end state below.
  SaveCase c = GetParam();
  ScriptedRepeater repeater = c.repeater.Make();
  SaveRequest request;
  request.wanted = [&](const RepeaterConfig&) { return c.wanted; };
  request.dry_run = c.dry_run;
  // In the stop case the answer is yes from the start, yet one read is still expected: the stop
  // takes effect before the write.
  request.stop_requested = [&] { return c.stop; };
  const SaveResult saved = SaveConfiguration(repeater.port(), request);
  EXPECT_EQ(saved.outcome, c.outcome);
  EXPECT_EQ(RequestCodes(repeater.requests()), c.exchanges);
  // Looks at the repeater itself and not at the result, so a wrong report cannot hide a wrong
  // write.
  EXPECT_TRUE(SameWireContent(c.repeater.held, c.after));
  // A dry run and an unchanged configuration count as success although nothing was written; a
  // read-back that differs or never comes does not.
  const bool succeeded = c.outcome == SaveOutcome::kWritten ||
                         c.outcome == SaveOutcome::kUnchanged || c.outcome == SaveOutcome::kPlanned;
  EXPECT_EQ(saved.succeeded(), succeeded);
  // The result's present configuration is compared only where the repeater is known to hold it,
  // after a write that was confirmed or when none was needed.
  if (c.outcome == SaveOutcome::kWritten || c.outcome == SaveOutcome::kUnchanged) {
    EXPECT_TRUE(SameWireContent(saved.now(), c.after));
  }
}

const RepeaterConfig kDefault = DefaultConfig();
const RepeaterConfig kSlot2At500 = WithSlot(1, k500At75);
const std::vector<int> kReadOnly{kCmdReadConfig};
const std::vector<int> kWriteAndReadBack{kCmdReadConfig, kCmdWriteConfig, kCmdReadConfig};

// A refused write is still read back, because the refusal alone does not show what the repeater
// holds. An acknowledged write that was not stored ends as kDiffers. With a silent read-back the
// outcome is kUnknown, even though the repeater did store the new configuration.
INSTANTIATE_TEST_SUITE_P(
    Cases, SaveTest,
    ::testing::Values(
        SaveCase{"Written", Holding(kDefault), kSlot2At500, false, false, SaveOutcome::kWritten,
                 kWriteAndReadBack, kSlot2At500},
        SaveCase{"AlreadyHeld", Holding(kDefault), kDefault, false, false, SaveOutcome::kUnchanged,
                 kReadOnly, kDefault},
        // The repeater runs 250 kbit/s at 75 % on its own codes: writing the default's codes is
        // no change.
        SaveCase{"SameRateOnOtherCodes", Holding(WithSlot(4, k250At75OtherCodes)), kDefault, false,
                 false, SaveOutcome::kUnchanged, kReadOnly, WithSlot(4, k250At75OtherCodes)},
        SaveCase{"DryRun", Holding(kDefault), kSlot2At500, true, false, SaveOutcome::kPlanned,
                 kReadOnly, kDefault},
        SaveCase{"StoppedAfterTheRead", Holding(kDefault), kSlot2At500, false, true,
                 SaveOutcome::kStopped, kReadOnly, kDefault},
        SaveCase{"ReadFails", HeldRepeater{.answers_read = false}, kSlot2At500, false, false,
                 SaveOutcome::kReadFailed, kReadOnly, kDefault},
        SaveCase{"Refused", HeldRepeater{.stores = false, .write_reply = Payload{0x7F}},
                 kSlot2At500, false, false, SaveOutcome::kNotWritten, kWriteAndReadBack, kDefault},
        SaveCase{"AcknowledgedButNotStored", HeldRepeater{.stores = false}, kSlot2At500, false,
                 false, SaveOutcome::kDiffers, kWriteAndReadBack, kDefault},
        SaveCase{"ReadBackSilent", HeldRepeater{.read_back_answers = false}, kSlot2At500, false,
                 false, SaveOutcome::kUnknown, kWriteAndReadBack, kSlot2At500}),
    [](const auto& param_info) { return param_info.param.name; });

// The plan starts from what the repeater holds: a change of one slot keeps the others as read.
TEST(Save, TheWantedConfigurationIsMadeFromWhatTheRepeaterHolds) {
  // Slot 4 runs 500 kbit/s, unlike the default, so a plan made from the defaults would show up as
  // a lost slot.
  HeldRepeater held = Holding(WithSlot(3, k500At75));
  ScriptedRepeater repeater = held.Make();
  SaveRequest request;
  // Changes one flag in the configuration just read and returns the rest as it came.
  request.wanted = [](const RepeaterConfig& now) {
    RepeaterConfig changed = now;
    changed.listen_can1 = 1;
    return changed;
  };
  const SaveResult saved = SaveConfiguration(repeater.port(), request);
  ASSERT_EQ(saved.outcome, SaveOutcome::kWritten);
  RepeaterConfig expected = WithSlot(3, k500At75);
  expected.listen_can1 = 1;
  // The repeater must end with both its own slot 4 and the new listen flag.
  EXPECT_TRUE(SameWireContent(held.held, expected));
  EXPECT_EQ(saved.held.slots[3].bit_rate_kbps, 500);
}

// The codes the operator chose are written even where the repeater runs the same rate.
TEST(Save, CodesGivenAreWrittenOverTheSameRate) {
  HeldRepeater held = Holding(WithSlot(4, k250At75OtherCodes));
  ScriptedRepeater repeater = held.Make();
  SaveRequest request;
  request.wanted = [](const RepeaterConfig&) { return DefaultConfig(); };
  // Marks every slot as chosen by the operator, which turns off the rule that leaves a slot of the
  // same rate alone.
  request.codes_given.fill(true);
  const SaveResult saved = SaveConfiguration(repeater.port(), request);
  EXPECT_EQ(saved.outcome, SaveOutcome::kWritten);
  // No slot was left alone, so there is nothing to note.
  EXPECT_TRUE(saved.notes.empty());
  EXPECT_TRUE(SameWireContent(held.held, DefaultConfig()));
}

// One sentence for a slot left alone, in each front end's words.
TEST(Save, NotesTheSlotsLeftAloneInTheFrontEndsWords) {
  // Stands in for a front end with its own wording: one function names a slot, the other a timing.
  const SlotWords command_line{[](int slot) { return "slot " + std::to_string(slot); },
                               [](const BitTiming& t) {
                                 return std::to_string(t.bit_rate_kbps) + " kbit/s at " +
                                        std::to_string(t.sample_point_pct) + " %";
                               }};
  struct WordsCase {
    SlotWords words;
    std::string note;
  };
  for (const WordsCase& c : {
           WordsCase{WindowSlotWords(), "User BPS 5 already runs 250 Kbps,  75 %; left as it is"},
           WordsCase{command_line, "slot 5 already runs 250 kbit/s at 75 %; left as it is"},
       }) {
    HeldRepeater held = Holding(WithSlot(4, k250At75OtherCodes));
    ScriptedRepeater repeater = held.Make();
    SaveRequest request;
    // Differs from the held configuration in two slots: slot 2 has a new rate and is written,
    // while slot 5 has only other codes for the same rate and is left alone.
    request.wanted = [](const RepeaterConfig&) { return kSlot2At500; };
    request.words = c.words;
    const SaveResult saved = SaveConfiguration(repeater.port(), request);
    EXPECT_EQ(saved.outcome, SaveOutcome::kWritten);
    // Exactly one note, since the slots that already matched code for code are not mentioned.
    EXPECT_EQ(saved.notes, std::vector<std::string>{c.note});
    // Slot 5 kept the repeater's codes, slot 2 took the new ones.
    RepeaterConfig expected = WithSlot(4, k250At75OtherCodes);
    expected.slots[1] = k500At75;
    EXPECT_TRUE(SameWireContent(held.held, expected));
  }
}

// What the front ends say of a Save: what was written, and how the write was answered, read
// against what the read-back shows.
struct SaidCase {
  std::string name;
  std::optional<Payload> write_reply;  // nullopt: no reply
  bool stores;
  RepeaterConfig wanted;
  SaveOutcome outcome;
  std::string text;  // SavedText when it succeeded, else WriteFailureText
};

class SaveWordsTest : public ::testing::TestWithParam<SaidCase> {};

TEST_P(SaveWordsTest, SayWhatWasWrittenAndHowTheWriteWasAnswered) {
  const SaidCase& c = GetParam();
  HeldRepeater held = Holding(kDefault);
  // Reply and storing are set separately, so a refusal or a lost reply can go with a write that
  // was stored all the same.
  held.write_reply = c.write_reply;
  held.stores = c.stores;
  ScriptedRepeater repeater = held.Make();
  SaveRequest request;
  request.wanted = [&](const RepeaterConfig&) { return c.wanted; };
  const SaveResult saved = SaveConfiguration(repeater.port(), request);
  ASSERT_EQ(saved.outcome, c.outcome);
  // A successful Save is described from its whole result, a failed one from the fault of the
  // write. The second argument is the front end's advice on what to do next.
  EXPECT_EQ(saved.succeeded() ? SavedText(saved, WindowSlotWords())
                              : WriteFailureText(saved.write, "press Load"),
            c.text);
}

// Changes slots 1 and 5 and the listen mode of CAN1, so the sentence has to join three items and
// use the plural "them".
RepeaterConfig TwoSlotsAndListen() {
  RepeaterConfig config = WithSlot(0, k500At75);
  config.slots[4] = k500At75;
  config.listen_can1 = 1;
  return config;
}

const Payload kAck{0x86};
const Payload kRefusal{0x7F};
// Both a refusal and a missing reply count as written when the read-back shows the new
// configuration, and the sentence then mentions the odd reply. If the old configuration is still
// there, the sentence gives the reason instead and says that the old one is held.
INSTANTIATE_TEST_SUITE_P(
    Cases, SaveWordsTest,
    ::testing::Values(
        SaidCase{"Acknowledged", kAck, true, kSlot2At500, SaveOutcome::kWritten,
                 "wrote User BPS 2 (500 Kbps,  75 %); the read-back holds it"},
        SaidCase{"SlotsAndListenModes", kAck, true, TwoSlotsAndListen(), SaveOutcome::kWritten,
                 "wrote User BPS 1 (500 Kbps,  75 %), User BPS 5 (500 Kbps,  75 %) and the listen "
                 "modes (CAN1 listening); the read-back holds them"},
        SaidCase{"RefusedButStored", kRefusal, true, kSlot2At500, SaveOutcome::kWritten,
                 "wrote User BPS 2 (500 Kbps,  75 %); the read-back holds it, although the "
                 "repeater answered the write with a refusal"},
        SaidCase{"RefusedAndNotStored", kRefusal, false, kSlot2At500, SaveOutcome::kNotWritten,
                 "the repeater refused the configuration; it still holds the old one"},
        SaidCase{"AcknowledgementLost", std::nullopt, true, kSlot2At500, SaveOutcome::kWritten,
                 "wrote User BPS 2 (500 Kbps,  75 %); the read-back holds it (its "
                 "acknowledgement was lost on the way)"},
        SaidCase{"NoReplyAndNotStored", std::nullopt, false, kSlot2At500, SaveOutcome::kNotWritten,
                 "the repeater did not acknowledge the configuration (no reply from the repeater "
                 "(the request went out 3 times, 200 ms each)); it still holds the old one"},
        SaidCase{"AlreadyHeld", kAck, true, kDefault, SaveOutcome::kUnchanged,
                 "the repeater already holds this configuration; nothing was written"}),
    [](const ::testing::TestParamInfo<SaidCase>& param) { return param.param.name; });

}  // namespace
}  // namespace tarvel
