/*
 * Checks how command-line arguments become SimOptions, from the defaults through each kind of
 * value to the refusals. ParseSimOptions returns either the options or one error text, so the
 * tests look at ok() before reading the options. The error texts are compared in full, and the
 * help text is searched for the options, faults and control commands it has to mention.
 */
#include "sim/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvel::sim {
namespace {

// The arguments go in without the program name; the first element is already an option.
ParsedOptions Parse(std::vector<std::string_view> args) {
  return ParseSimOptions(args);
}

TEST(SimOptionsTest, NoArgumentsGiveAPowerOnRepeaterOnAPseudoTerminal) {
  const ParsedOptions parsed = Parse({});
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  const SimOptions& options = *parsed;
  EXPECT_TRUE(options.link_path.empty());
  EXPECT_TRUE(options.device_path.empty());
  // No port at all is different from port 0, which can be asked for explicitly.
  EXPECT_FALSE(options.control_port.has_value());
  EXPECT_FALSE(options.timing.pace);
  EXPECT_EQ(options.timing.flash, std::chrono::milliseconds(0));
  EXPECT_EQ(options.power_on.version, (FirmwareVersion{1, 3}));
  EXPECT_EQ(options.power_on.config, PowerOnConfig());
  EXPECT_TRUE(options.faults.empty());
}

TEST(SimOptionsTest, EveryOptionIsTaken) {
  // --pace and --count-up stand alone, and the other options here take exactly one argument.
  // Counters, config, faults and bus scenarios therefore each arrive as a single string with
  // spaces, which is split further while parsing.
  const ParsedOptions parsed = Parse({"--link",
                                      "/tmp/rep",
                                      "--control",
                                      "0",
                                      "--log",
                                      "/tmp/log",
                                      "--pace",
                                      "--flash-ms",
                                      "20",
                                      "--save-image",
                                      "/tmp/img",
                                      "--firmware-version",
                                      "2.10",
                                      "--counters",
                                      "1 2 3 4 5 6 7 8 9 10 11 -1",
                                      "--count-up",
                                      "--config",
                                      "00000000 FFFFFFFF 0F030302 0F030302 0F030302 0F030302 03",
                                      "--fault",
                                      "silent count=2",
                                      "--fault",
                                      "delay 50 code=03",
                                      "--bus",
                                      "traffic 800",
                                      "--bus",
                                      "can1 alone"});
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  const SimOptions& options = *parsed;
  EXPECT_EQ(options.link_path, "/tmp/rep");
  // An empty optional is not equal to 0, so this also proves that the port was taken as given.
  EXPECT_EQ(options.control_port, 0);
  EXPECT_EQ(options.log_path, "/tmp/log");
  EXPECT_TRUE(options.timing.pace);
  EXPECT_EQ(options.timing.flash, std::chrono::milliseconds(20));
  EXPECT_EQ(options.save_image_path, "/tmp/img");
  // The parts are separate numbers and not a decimal fraction: 2.10 is minor version 10, not 1.
  EXPECT_EQ(options.power_on.version, (FirmwareVersion{2, 10}));
  EXPECT_EQ(options.power_on.counters[0], 1);
  EXPECT_EQ(options.power_on.counters[11], -1);
  EXPECT_TRUE(options.power_on.count_up);
  // The stored configuration has no reply code in front, so index 4 is the first byte of the
  // second slot, and index 24, after six slots of four bytes, is the flag byte.
  EXPECT_EQ(options.power_on.config[4], 0xFF);
  EXPECT_EQ(options.power_on.config[24], 0x03);
  // Repeated --fault options add up in the order given, as --bus does below.
  ASSERT_EQ(options.faults.size(), 2u);
  EXPECT_EQ(options.faults[0].Describe(), "silent all count=2");
  EXPECT_EQ(options.faults[1].Describe(), "delay 50 code=03");
  ASSERT_EQ(options.power_on.bus.size(), 2u) << "in the order given";
  EXPECT_EQ(options.power_on.bus[0].Describe(), "traffic 800");
  EXPECT_EQ(options.power_on.bus[1].Describe(), "can1 alone");

  // Parsed apart from the list above, because --device is refused together with --link.
  const ParsedOptions device = Parse({"--device", "/dev/ttyUSB0"});
  ASSERT_TRUE(device.ok());
  EXPECT_EQ(device->device_path, "/dev/ttyUSB0");
  EXPECT_TRUE(Parse({"--help"})->help);
}

struct RefusedCase {
  std::vector<std::string_view> args;
  std::string error;
};

TEST(SimOptionsTest, WrongArgumentsAreRefusedWithAReason) {
  const std::string control_range = "--control takes a TCP port, 0 to 65535";
  const std::string version_form = "--firmware-version takes MAJOR.MINOR, each 0..255";
  // Number ranges are tried just past their ends, such as 65536 and 60001. In "--pace --link" the
  // flag takes no value, so it is --link that lacks one. With two faults the first is good, and
  // the error quotes the word at fault in the second. The last case has two options that are each
  // valid alone but contradict each other.
  const RefusedCase cases[] = {
      {{"--control"}, "--control needs a value"},
      {{"--pace", "--link"}, "--link needs a value"},
      {{"--control", "65536"}, control_range},
      {{"--control", "x"}, control_range},
      {{"--flash-ms", "-1"}, "--flash-ms takes milliseconds, 0 to 60000"},
      {{"--flash-ms", "60001"}, "--flash-ms takes milliseconds, 0 to 60000"},
      {{"--firmware-version", "1"}, version_form},
      {{"--firmware-version", "1.256"}, version_form},
      {{"--counters", "1 2 3"}, "--counters takes 12 values"},
      {{"--counters", "1 2 3 4 5 6 7 8 9 10 11 x"}, "--counters: 'x' is no 32-bit value"},
      {{"--config", "0F"}, "--config takes 25 hex bytes"},
      {{"--fault", "bogus"}, "--fault: unknown fault 'bogus'"},
      {{"--fault", "silent", "--fault", "delay 5 code=3"},
       "--fault: 'code=3': code=HH takes one hex byte"},
      {{"--bus", "traffic"}, "--bus: traffic takes one number of frames a second"},
      {{"--bus", "can2 quiet"},
       "--bus: unknown bus scenario 'can2' (quiet, traffic N, "
       "other-rate [N], alone, noise [N], near-wrap [S], restart)"},
      {{"--frobnicate", "1"}, "unknown option '--frobnicate' (see --help)"},
      {{"--pace", "stray"}, "unexpected argument 'stray'"},
      {{"--link", "/tmp/a", "--device", "/dev/ttyS0"},
       "--link applies to the pseudo-terminal, not to --device"},
  };
  for (const RefusedCase& c : cases) {
    const ParsedOptions parsed = Parse(c.args);
    EXPECT_FALSE(parsed.ok()) << c.error;
    // Compared even if the parse wrongly succeeded, as the check before it does not end the test.
    EXPECT_EQ(parsed.error(), c.error);
  }
}

TEST(SimOptionsTest, ALaterValueReplacesAnEarlierOne) {
  const ParsedOptions parsed = Parse({"--link", "/tmp/a", "--link", "/tmp/b", "--flash-ms", "5"});
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  // Options with a single value keep the last one given, unlike --fault and --bus, which collect.
  EXPECT_EQ(parsed->link_path, "/tmp/b");
  EXPECT_EQ(parsed->timing.flash, std::chrono::milliseconds(5));
}

TEST(SimOptionsTest, HelpDocumentsEveryOptionFaultAndControlCommand) {
  const std::string help = SimHelpText();
  // These words may stand anywhere in the help text; the fault names below are checked more
  // strictly.
  for (const char* word : {"--link",         "--device",   "--control",    "--log",
                           "--pace",         "--flash-ms", "--save-image", "--firmware-version",
                           "--counters",     "--count-up", "--config",     "--fault",
                           "--help",         "fault set",  "fault clear",  "fault list",
                           "requests",       "update",     "save-image",   "hangup",
                           "quit",           "reset",      "count-up",     "--bus",
                           "bus [SCENARIO]", "other-rate", "near-wrap",    "restart"}) {
    EXPECT_NE(help.find(word), std::string::npos) << word;
  }
  // The names come from the fault model itself, so a fault added there without a help entry fails
  // here. The two leading spaces ask for the name set off as in an indented list, not merely used
  // in a sentence.
  for (const std::string_view name : FaultNames()) {
    EXPECT_NE(help.find("  " + std::string(name)), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace tarvel::sim
