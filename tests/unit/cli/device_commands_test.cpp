/*
 * Runs the configuration and update commands against a scripted repeater and checks what a user
 * would meet: the exit status, the two output streams and the requests that reached the device. A
 * test gives ScriptedRepeater a function from request to reply, where no reply plays a silent
 * device, and passes its port to the command together with a context. An answer carries the
 * request's code with the top bit set, so 0x05 is answered by 0x85. The repeater's record of
 * requests then shows what was sent, and so also what was not.
 */
#include "cli/cmd_config.h"
#include "cli/cmd_update.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <utility>
#include <vector>

#include "cli/exit_status.h"
#include "device/firmware_image.h"
#include "scripted_repeater.h"

namespace tarvel::cli {
namespace {

using tarvel::testing::Payload;
using tarvel::testing::ScriptedRepeater;

// An update of these bytes, as ChooseImage would give them; `stop` is asked before each block.
UpdateRequest RequestOf(const Payload& image, std::function<bool()> stop = nullptr) {
  // Without a stop function stop_requested stays empty. Calling an empty std::function throws, so
  // whoever runs the request must test it first.
  UpdateRequest request;
  request.image.bytes = image;
  request.stop_requested = std::move(stop);
  return request;
}

// Laid out as the code 0x85, four timing codes for each of the six slots and the listen mode, 1 +
// 24 + 1 = 26 bytes.
const Payload kDefaultConfigReply{0x85, 15, 3, 3, 2,  15, 3, 3, 2,  15, 3, 3, 2,
                                  15,   3,  3, 2, 15, 3,  3, 2, 15, 3,  3, 2, 0x00};

// A repeater that acknowledges writes of its configuration but keeps the one it had.
std::optional<Payload> ForgetfulRepeater(const Payload& request) {
  if (request[0] == 0x05) {
    return kDefaultConfigReply;
  }
  if (request[0] == 0x06) {
    return Payload{0x86};
  }
  return std::nullopt;
}

// GoogleTest builds a new fixture for each test, so both streams start empty. A string stream
// cannot be copied: the context refers to the members here, and a command's output is read from
// them afterwards.
class CliCommandTest : public ::testing::Test {
 protected:
  CommandContext Context(bool json) { return CommandContext{"fake0", json, out_, err_}; }
  std::ostringstream out_;
  std::ostringstream err_;
};

TEST_F(CliCommandTest, ConfigThatDoesNotReadBackIsAFailure) {
  ScriptedRepeater repeater(ForgetfulRepeater);
  // 5/2/7/3 differs from the 15/3/3/2 the repeater reports for slot 1, so the command has
  // something to write. The write is acknowledged with 0x86, and only the second read shows that
  // nothing changed.
  const std::vector<SlotAssignment> assignments{{1, TimingFromCodes(5, 2, 7, 3)}};
  EXPECT_EQ(RunConfigSet(Context(false), repeater.port(), assignments, std::nullopt),
            kExitCommunicationFailure);
  EXPECT_EQ(repeater.requests().size(), 3U);  // read, write, read back
  EXPECT_NE(err_.str().find("tarvelctl: the configuration read back differs from the one written"),
            std::string::npos)
      << err_.str();
  EXPECT_EQ(out_.str(), "");
}

TEST_F(CliCommandTest, JsonFailureIsOneDocumentOnStandardOutput) {
  ScriptedRepeater repeater(ForgetfulRepeater);
  const std::vector<SlotAssignment> assignments{{1, TimingFromCodes(5, 2, 7, 3)}};
  EXPECT_EQ(RunConfigSet(Context(true), repeater.port(), assignments, ListenMode::kCan0),
            kExitCommunicationFailure);
  // Compares the whole output and not a part of it, so a second document or a stray line on
  // standard output would fail the test.
  EXPECT_EQ(out_.str(),
            "{\"port\": \"fake0\", \"error\": \"the configuration read back differs from the "
            "one written\", \"exit_status\": 1}\n");
}

TEST_F(CliCommandTest, ConfigAlreadyHeldIsNotWrittenAgain) {
  ScriptedRepeater repeater(ForgetfulRepeater);
  // The repeater holds the default configuration; slot 1 at 250 kbit/s / 75 % is what it has.
  const std::vector<SlotAssignment> assignments{{1, TimingFromCodes(15, 3, 3, 2)}};
  // Both halves of the request match the reply: slot 1 its first four codes, kNone its last byte
  // 0x00.
  EXPECT_EQ(RunConfigSet(Context(true), repeater.port(), assignments, ListenMode::kNone),
            kExitSuccess);
  ASSERT_EQ(repeater.requests().size(), 1U);  // the read, no write
  EXPECT_EQ(repeater.requests()[0], Payload{0x05});
  EXPECT_NE(err_.str().find("unchanged"), std::string::npos) << err_.str();
  EXPECT_NE(out_.str().find("{\"port\": \"fake0\", \"written\": false, \"slots\": ["),
            std::string::npos)
      << out_.str();
  // The repeater holds the default too, so this adds one read, 1 + 1 = 2 requests, and again no
  // write.
  EXPECT_EQ(RunConfigDefault(Context(false), repeater.port()), kExitSuccess);
  EXPECT_EQ(repeater.requests().size(), 2U);
}

struct AnswerCase {
  std::string answer;
  bool confirmed;
};

TEST_F(CliCommandTest, OnlyYesConfirmsTheUpdate) {
  // Case and trailing blanks do not matter, but the whole line must be the answer, so "yes please"
  // is a no. An empty line and the end of the input, which the empty string stands for, also mean
  // no.
  for (const AnswerCase& c :
       {AnswerCase{"y\n", true}, AnswerCase{"YES \n", true}, AnswerCase{"no\n", false},
        AnswerCase{"\n", false}, AnswerCase{"", false}, AnswerCase{"yes please\n", false}}) {
    std::istringstream in(c.answer);
    EXPECT_EQ(Confirm(err_, "write it?", in), c.confirmed) << c.answer;
  }
  EXPECT_NE(err_.str().find("write it? [y/N] "), std::string::npos);
  // What the question names: the carried image by its release, a file by its name.
  EXPECT_EQ(ImageText(true, "", FirmwareImage()), "image v1.3 (13,597 bytes, CRC 0xA30E)");
  const Payload one{0x01};
  EXPECT_EQ(ImageText(false, "a.bin", one), "image a.bin (1 byte, CRC 0x807E)");
}

TEST_F(CliCommandTest, InterruptedUpdateSaysWhereAndHowToGoOn) {
  ScriptedRepeater repeater([](const Payload& request) -> std::optional<Payload> {
    if (request[0] == 0x01) {
      return Payload{0x81, 1, 3};
    }
    return Payload{static_cast<std::uint8_t>(request[0] | 0x80)};
  });
  const Payload image(2000, 0x00);  // four blocks, no text
  int asked = 0;
  // True from the third call on. With blocks of 512 bytes, 2000 bytes make three full blocks and
  // one of 464; two go out, 2 x 512 = 1,024 bytes, and the stop comes before the third. `asked` is
  // captured by reference and has to outlive the request.
  const UpdateRequest request = RequestOf(image, [&asked] { return ++asked > 2; });
  EXPECT_EQ(RunUpdate(Context(true), repeater.port(), request), kExitInterrupted);
  EXPECT_EQ(repeater.requests().size(), 4U);  // the version, BeginUpdate and two blocks
  EXPECT_NE(err_.str().find("tarvelctl: The update was interrupted at block 3 of 4, after 1,024 "
                            "of 2,000 bytes: the repeater holds an incomplete image and still "
                            "runs its present firmware. Run update again: it starts from the "
                            "beginning.\n"),
            std::string::npos)
      << err_.str();
  EXPECT_NE(out_.str().find("{\"port\": \"fake0\", \"outcome\": \"interrupted\""),
            std::string::npos)
      << out_.str();
  EXPECT_NE(out_.str().find("\"acknowledged_bytes\": 1024"), std::string::npos) << out_.str();
}

TEST_F(CliCommandTest, UpdateFailureExplainsWhereItStopped) {
  // Tells its version, acknowledges the start and nothing else.
  ScriptedRepeater repeater([](const Payload& request) -> std::optional<Payload> {
    if (request[0] == 0x01) {
      return Payload{0x81, 1, 3};
    }
    // 0x11 starts the update. The blocks, 0x12, fall through to no reply, so the command gives up
    // on the first one with 0 bytes acknowledged.
    if (request[0] == 0x11) {
      return Payload{0x91};
    }
    return std::nullopt;
  });
  const Payload image(1000, 0x11);
  EXPECT_EQ(RunUpdate(Context(false), repeater.port(), RequestOf(image)),
            kExitCommunicationFailure);
  EXPECT_NE(err_.str().find("tarvelctl: fake0 runs version 1.3; image 1,000 bytes, CRC 0x"),
            std::string::npos)
      << err_.str();
  EXPECT_NE(err_.str().find("tarvelctl: Communication failure: no reply "
                            "from the repeater (the request went out 3 times, 200 ms each). The "
                            "update stopped after 0 of 1,000 bytes: the repeater holds an "
                            "incomplete image that it was never told is complete, so it still "
                            "runs its present firmware. Run update again"),
            std::string::npos)
      << err_.str();
}

TEST_F(CliCommandTest, UpdateSendsNothingToARepeaterThatDoesNotTellItsVersion) {
  ScriptedRepeater repeater([](const Payload&) -> std::optional<Payload> { return Payload{0x7F}; });
  const Payload image(1000, 0x11);
  EXPECT_EQ(RunUpdate(Context(false), repeater.port(), RequestOf(image)),
            kExitCommunicationFailure);
  // The refusal 0x7F is an answer, so the request is not repeated as it is after silence, and no
  // BeginUpdate follows.
  EXPECT_EQ(repeater.requests(), std::vector<Payload>{Payload{0x01}});
  EXPECT_NE(err_.str().find("the repeater refused the request"), std::string::npos) << err_.str();
}

}  // namespace
}  // namespace tarvel::cli
