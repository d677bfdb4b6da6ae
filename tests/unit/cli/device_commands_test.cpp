#include "cli/cmd_config.h"
#include "cli/cmd_update.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "cli/exit_status.h"
#include "scripted_repeater.h"

namespace tarvel::cli {
namespace {

using tarvel::testing::Payload;
using tarvel::testing::ScriptedRepeater;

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

class CliCommandTest : public ::testing::Test {
 protected:
  CommandContext Context(bool json) { return CommandContext{"fake0", json, out_, err_}; }
  std::ostringstream out_;
  std::ostringstream err_;
};

TEST_F(CliCommandTest, ConfigThatDoesNotReadBackIsAFailure) {
  ScriptedRepeater repeater(ForgetfulRepeater);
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
  EXPECT_EQ(out_.str(),
            "{\"error\": \"the configuration read back differs from the one written\", "
            "\"exit_status\": 1}\n");
}

TEST_F(CliCommandTest, DeclinedUpdateSendsNothing) {
  ScriptedRepeater repeater(ForgetfulRepeater);
  const Payload image(100, 0xAB);
  std::istringstream answer("no\n");
  EXPECT_EQ(RunUpdate(Context(false), repeater.port(),
                      UpdateRequest{image, false, false, std::nullopt}, answer),
            kExitUsageError);
  EXPECT_TRUE(repeater.requests().empty());
  EXPECT_NE(err_.str().find("Run firmware update? (100 bytes to fake0) [y/N] "), std::string::npos);
}

TEST_F(CliCommandTest, UpdateFailureExplainsWhereItStopped) {
  // Acknowledges the start and nothing else.
  ScriptedRepeater repeater([](const Payload& request) -> std::optional<Payload> {
    if (request[0] == 0x11) {
      return Payload{0x91};
    }
    return std::nullopt;
  });
  const Payload image(1000, 0x11);
  std::istringstream answer("y\n");
  EXPECT_EQ(RunUpdate(Context(false), repeater.port(),
                      UpdateRequest{image, false, false, std::nullopt}, answer),
            kExitCommunicationFailure);
  EXPECT_NE(err_.str().find("Communication failure\ntarvelctl: Communication failure: no "
                            "acknowledgement of the block at offset 0 (0 of 1000 bytes written)"),
            std::string::npos)
      << err_.str();
}

}  // namespace
}  // namespace tarvel::cli
