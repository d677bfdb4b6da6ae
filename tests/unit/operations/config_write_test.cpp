#include "operations/config_write.h"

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
using testing::ScriptedRepeater;

// How the scripted repeater treats the write: whether it stores the configuration, and what it
// answers (nothing: silent).
struct WriteCase {
  std::string name;
  bool stores;
  std::optional<Payload> write_reply;
  bool read_back_answers;
  WriteVerdict verdict;
  bool acknowledged;
  Failure failure;  // looked at for verdicts other than kWritten
};

class WriteAndVerifyTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteAndVerifyTest, ReportsWhatTheRepeaterHoldsAfterwards) {
  const WriteCase& c = GetParam();
  RepeaterConfig held = DefaultConfig();
  const RepeaterConfig before = held;
  RepeaterConfig wanted = DefaultConfig();
  wanted.slots[1] = TimingFromCodes(7, 3, 3, 2);
  ScriptedRepeater repeater([&](const Payload& request) -> std::optional<Payload> {
    if (request[0] == kCmdWriteConfig) {
      if (c.stores) {
        if (const Outcome<RepeaterConfig> written = DecodeConfigPayload(request)) {
          held = *written;
        }
      }
      return c.write_reply;
    }
    if (!c.read_back_answers) {
      return std::nullopt;
    }
    const auto payload = EncodeConfigPayload(ReplyCode(kCmdReadConfig), held);
    return Payload(payload.begin(), payload.end());
  });
  const WriteResult result = WriteAndVerify(repeater.port(), wanted, before);
  EXPECT_EQ(result.verdict, c.verdict);
  EXPECT_EQ(result.acknowledged, c.acknowledged);
  if (c.verdict == WriteVerdict::kWritten) {
    EXPECT_TRUE(SameWireContent(result.stored, wanted));
    EXPECT_EQ(WriteFailureText(result, "run config"), "");
  } else {
    EXPECT_EQ(result.fault.failure, c.failure);
    const std::string text = WriteFailureText(result, "press Load");
    EXPECT_NE(text, "");
    // Only when nothing could be read back must the operator go and look.
    EXPECT_EQ(text.find("press Load to see what") != std::string::npos,
              c.verdict == WriteVerdict::kUnknown)
        << text;
  }
}

const Payload kAck{0x86};
const Payload kRefusal{0x7F};

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteAndVerifyTest,
    ::testing::Values(
        WriteCase{"Acknowledged", true, kAck, true, WriteVerdict::kWritten, true, {}},
        // The write took, its acknowledgement did not come: the read-back shows it written.
        WriteCase{
            "AcknowledgementLost", true, std::nullopt, true, WriteVerdict::kWritten, false, {}},
        WriteCase{"Refused", false, kRefusal, true, WriteVerdict::kNotWritten, false,
                  Failure::kRefused},
        WriteCase{"SilentAndNotStored", false, std::nullopt, true, WriteVerdict::kNotWritten, false,
                  Failure::kNoReply},
        // An acknowledged write that did not take is no mere failure to answer.
        WriteCase{"AcknowledgedButNotStored", false, kAck, true, WriteVerdict::kDiffers, true,
                  Failure::kNoReply},
        WriteCase{"AcknowledgedReadBackSilent", true, kAck, false, WriteVerdict::kUnknown, true,
                  Failure::kNoReply},
        WriteCase{"NothingAnswers", true, std::nullopt, false, WriteVerdict::kUnknown, false,
                  Failure::kNoReply}),
    [](const auto& param_info) { return param_info.param.name; });

// Ctrl-C (the port's stop check) during a write: nothing is sent after it, and the text says
// whether the repeater may hold the new configuration, without another exchange to find out.
TEST(WriteAndVerify, AStoppedWriteSaysWhatTheRepeaterMayHold) {
  struct StopCase {
    std::string name;
    int stop_after_requests;  // the stop check turns true once this many requests went out
    bool write_answered;
    WriteVerdict verdict;
    bool acknowledged;
    std::vector<int> codes;  // the request codes sent
    std::string text;
  };
  const std::vector<StopCase> cases{
      {"BeforeTheWrite",
       0,
       true,
       WriteVerdict::kNotWritten,
       false,
       {},
       "interrupted before the configuration went out; the repeater still holds the old one"},
      {"WaitingForTheAcknowledgement",
       1,
       false,
       WriteVerdict::kUnknown,
       false,
       {kCmdWriteConfig},
       "interrupted while the configuration was being written: the repeater may hold the new one "
       "or the old one; press Load to see what it holds"},
      {"DuringTheReadBack",
       2,
       true,
       WriteVerdict::kUnknown,
       true,
       {kCmdWriteConfig, kCmdReadConfig},
       "interrupted after the repeater acknowledged the configuration, before it was read back: "
       "press Load to see what it holds"},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedRepeater repeater([&](const Payload& request) -> std::optional<Payload> {
      if (request[0] == kCmdWriteConfig && c.write_answered) {
        return Payload{0x86};
      }
      return std::nullopt;  // the read-back never answers before the stop
    });
    repeater.port().SetStopCheck(
        [&] { return static_cast<int>(repeater.requests().size()) >= c.stop_after_requests; });
    RepeaterConfig wanted = DefaultConfig();
    wanted.listen_can1 = 1;
    const WriteResult result = WriteAndVerify(repeater.port(), wanted, DefaultConfig());
    EXPECT_EQ(result.verdict, c.verdict);
    EXPECT_EQ(result.acknowledged, c.acknowledged);
    EXPECT_EQ(result.fault.failure, Failure::kStopped);
    EXPECT_EQ(testing::RequestCodes(repeater.requests()), c.codes);
    EXPECT_EQ(WriteFailureText(result, "press Load"), c.text);
  }
}

TEST(WriteAndVerify, AReadBackOfNeitherConfigurationDiffers) {
  RepeaterConfig odd = DefaultConfig();
  odd.slots[5] = TimingFromCodes(1, 6, 7, 7);
  ScriptedRepeater repeater([&](const Payload& request) -> std::optional<Payload> {
    if (request[0] == kCmdWriteConfig) {
      return Payload{0x86};
    }
    const auto payload = EncodeConfigPayload(ReplyCode(kCmdReadConfig), odd);
    return Payload(payload.begin(), payload.end());
  });
  RepeaterConfig wanted = DefaultConfig();
  wanted.listen_can0 = 1;
  const WriteResult result = WriteAndVerify(repeater.port(), wanted, DefaultConfig());
  EXPECT_EQ(result.verdict, WriteVerdict::kDiffers);
  EXPECT_EQ(WriteFailureText(result, "run config"),
            "the configuration read back differs from the one written");
}

}  // namespace
}  // namespace tarvel
