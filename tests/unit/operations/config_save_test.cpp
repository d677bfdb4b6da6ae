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
  std::optional<Payload> write_reply = Payload{0x86};
  bool read_back_answers = true;
  bool write_came = false;  // reads after it are read-backs

  ScriptedRepeater Make() {
    return ScriptedRepeater([this](const Payload& request) -> std::optional<Payload> {
      if (request[0] == kCmdWriteConfig) {
        write_came = true;
        if (stores) {
          static_cast<void>(DecodeConfigPayload(request, held));
        }
        return write_reply;
      }
      if (write_came ? !read_back_answers : !answers_read) {
        return std::nullopt;
      }
      const auto payload = EncodeConfigPayload(ReplyCode(kCmdReadConfig), held);
      return Payload(payload.begin(), payload.end());
    });
  }
};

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

HeldRepeater Holding(const RepeaterConfig& config) {
  HeldRepeater repeater;
  repeater.held = config;
  return repeater;
}

class SaveTest : public ::testing::TestWithParam<SaveCase> {};

TEST_P(SaveTest, WritesOnlyWhatChangesAndJudgesTheReadBack) {
  SaveCase c = GetParam();
  ScriptedRepeater repeater = c.repeater.Make();
  SaveRequest request;
  request.wanted = [&](const RepeaterConfig&) { return c.wanted; };
  request.dry_run = c.dry_run;
  request.stop_requested = [&] { return c.stop; };
  const SaveResult saved = SaveConfiguration(repeater.port(), request);
  EXPECT_EQ(saved.outcome, c.outcome);
  EXPECT_EQ(RequestCodes(repeater.requests()), c.exchanges);
  EXPECT_TRUE(SameWireContent(c.repeater.held, c.after));
  const bool succeeded = c.outcome == SaveOutcome::kWritten ||
                         c.outcome == SaveOutcome::kUnchanged || c.outcome == SaveOutcome::kPlanned;
  EXPECT_EQ(saved.succeeded(), succeeded);
  if (c.outcome == SaveOutcome::kWritten || c.outcome == SaveOutcome::kUnchanged) {
    EXPECT_TRUE(SameWireContent(saved.now(), c.after));
  }
}

const RepeaterConfig kDefault = DefaultConfig();
const RepeaterConfig kSlot2At500 = WithSlot(1, k500At75);
const std::vector<int> kReadOnly{kCmdReadConfig};
const std::vector<int> kWriteAndReadBack{kCmdReadConfig, kCmdWriteConfig, kCmdReadConfig};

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
  HeldRepeater held = Holding(WithSlot(3, k500At75));
  ScriptedRepeater repeater = held.Make();
  SaveRequest request;
  request.wanted = [](const RepeaterConfig& now) {
    RepeaterConfig changed = now;
    changed.listen_can1 = 1;
    return changed;
  };
  const SaveResult saved = SaveConfiguration(repeater.port(), request);
  ASSERT_EQ(saved.outcome, SaveOutcome::kWritten);
  RepeaterConfig expected = WithSlot(3, k500At75);
  expected.listen_can1 = 1;
  EXPECT_TRUE(SameWireContent(held.held, expected));
  EXPECT_EQ(saved.held.slots[3].bit_rate_kbps, 500);
}

// The codes the operator chose are written even where the repeater runs the same rate.
TEST(Save, CodesGivenAreWrittenOverTheSameRate) {
  HeldRepeater held = Holding(WithSlot(4, k250At75OtherCodes));
  ScriptedRepeater repeater = held.Make();
  SaveRequest request;
  request.wanted = [](const RepeaterConfig&) { return DefaultConfig(); };
  request.codes_given.fill(true);
  const SaveResult saved = SaveConfiguration(repeater.port(), request);
  EXPECT_EQ(saved.outcome, SaveOutcome::kWritten);
  EXPECT_TRUE(saved.notes.empty());
  EXPECT_TRUE(SameWireContent(held.held, DefaultConfig()));
}

// One sentence for a slot left alone, in each front end's words.
TEST(Save, NotesTheSlotsLeftAloneInTheFrontEndsWords) {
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
    request.wanted = [](const RepeaterConfig&) { return kSlot2At500; };
    request.words = c.words;
    const SaveResult saved = SaveConfiguration(repeater.port(), request);
    EXPECT_EQ(saved.outcome, SaveOutcome::kWritten);
    EXPECT_EQ(saved.notes, std::vector<std::string>{c.note});
    // Slot 5 kept the repeater's codes, slot 2 took the new ones.
    RepeaterConfig expected = WithSlot(4, k250At75OtherCodes);
    expected.slots[1] = k500At75;
    EXPECT_TRUE(SameWireContent(held.held, expected));
  }
}

}  // namespace
}  // namespace tarvel
