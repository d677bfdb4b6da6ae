/*
 * Checks how the words of a bus scenario become a BusCommand and how the command writes itself out
 * again. An accepted text is parsed, described and parsed once more, so the description must
 * itself be a text the parser takes, and must give an equal command. A refused text is compared
 * with its whole error message, so a new wording in the parser has to be carried over here.
 */
#include "sim/model/bus_scenario.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/model/text_fields.h"

namespace tarvel::sim {
namespace {

SimOutcome<BusCommand> Parse(std::string_view text) {
  return ParseBusCommand(SplitWords(text));
}

TEST(BusScenarioTest, CommandsReadAsTheirWordsSayAndDescribeThemselvesTheSameWay) {
  struct Case {
    std::string_view text;
    std::string described;  // what Describe gives: the defaults written out
  };
  const Case cases[] = {
      {"quiet", "quiet"},
      {"can0 traffic 800", "can0 traffic 800"},
      {"can1 traffic 20000", "can1 traffic 20000"},
      {"other-rate", "other-rate 500"},
      {"can1 other-rate 0x10", "can1 other-rate 16"},
      {"can1 alone", "can1 alone"},
      {"noise", "noise 500"},
      {"near-wrap", "near-wrap 5"},
      {"near-wrap 60", "near-wrap 60"},
      {"restart", "restart"},
      {"restart in 30", "restart in 30"},
      {"restart every 86400", "restart every 86400"},
      {"restart off", "restart off"},
  };
  for (const Case& c : cases) {
    const auto command = Parse(c.text);
    // Ends the test on a refusal, because the lines below dereference the command.
    ASSERT_TRUE(command.ok()) << c.text << ": " << command.error();
    EXPECT_EQ(command->Describe(), c.described) << c.text;
    const auto read_back = Parse(command->Describe());
    ASSERT_TRUE(read_back.ok()) << "read back: " << c.text;
    // A default left out and the same default written out must compare equal: "noise" describes
    // itself as "noise 500", and both texts have to give one and the same command.
    EXPECT_EQ(*read_back, *command) << "read back: " << c.text;
  }
  const auto both = Parse("traffic 100");
  EXPECT_FALSE(both->channel.has_value()) << "no channel: both";
  EXPECT_EQ(Parse("can1 noise 40")->channel, 1);
}

TEST(BusScenarioTest, WrongWordsAreRefusedWithAReason) {
  struct Case {
    std::string_view text;
    std::string error;
  };
  // The place of a word matters: near-wrap and restart stand alone, so after can0 or can1 they are
  // refused as unknown. The bounds are tried one step outside, with 0 and 20001 for a range of 1
  // to 20000.
  const Case cases[] = {
      {"",
       "bus takes a scenario: quiet, traffic N, other-rate [N], alone, noise [N], "
       "near-wrap [S] or restart"},
      {"can0", "a channel takes a scenario: quiet, traffic N, other-rate [N], alone or noise [N]"},
      {"traffic", "traffic takes one number of frames a second"},
      {"traffic 0", "traffic takes frames a second, 1 to 20000"},
      {"traffic 20001", "traffic takes frames a second, 1 to 20000"},
      {"noise 5 6", "noise takes at most one number of frames a second"},
      {"quiet 5", "quiet takes nothing more"},
      {"can1 near-wrap",
       "unknown bus scenario 'near-wrap' (quiet, traffic N, other-rate [N], "
       "alone, noise [N], near-wrap [S], restart)"},
      {"can0 restart",
       "unknown bus scenario 'restart' (quiet, traffic N, other-rate [N], "
       "alone, noise [N], near-wrap [S], restart)"},
      {"near-wrap 0", "near-wrap takes seconds, 1 to 86400"},
      {"restart every", "restart takes nothing, in S, every S or off"},
      {"restart in -3", "restart in takes seconds, 1 to 86400"},
      {"busy",
       "unknown bus scenario 'busy' (quiet, traffic N, other-rate [N], alone, "
       "noise [N], near-wrap [S], restart)"},
  };
  for (const Case& c : cases) {
    const auto command = Parse(c.text);
    ASSERT_FALSE(command.ok()) << c.text;
    EXPECT_EQ(command.error(), c.error) << c.text;
  }
}

}  // namespace
}  // namespace tarvel::sim
