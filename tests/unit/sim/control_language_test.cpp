/*
 * Runs the simulator's text commands through ExecuteControl and checks both their answers and
 * their effect on framed requests. Run passes one command line, and Ask sends a framed request and
 * unpacks the reply, so a value set as text can be read back as bytes. Both work on the one
 * Simulator of the fixture, which is new for each test; within a test state carries over, so the
 * order of the commands matters. Answers start with "ok" or "error", except that a blank line gets
 * an empty answer.
 */
#include "sim/control_language.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "link/frame_codec.h"

namespace tarvel::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

class FakeHost : public ControlHost {
 public:
  std::string LinePath() const override { return path; }
  SimOutcome<std::string> Hangup() override {
    // Counted before the outcome is chosen, so a failed hangup counts too, while path keeps its
    // old value.
    ++hangups;
    if (fail_hangup) {
      return FailWith("no new line");
    }
    path = "/dev/pts/99";
    return path;
  }
  void Quit() override { quit = true; }

  std::string path = "/dev/pts/7";
  int hangups = 0;
  bool fail_hangup = false;
  bool quit = false;
};

class ControlLanguageTest : public ::testing::Test {
 protected:
  // Without a time, each command comes at the same default SimTime, whereas Ask takes the current
  // time of the clock. Tests whose results depend on elapsed time pass it to both.
  std::string Run(std::string_view line, SimTime now = {}) {
    return ExecuteControl(line, sim_, host_, now);
  }
  // The payload the simulator sends back for a request.
  Bytes Ask(const Bytes& request, SimTime now = SimClock::now()) {
    sim_.Receive(EncodeFrame(request), now);
    Bytes bytes;
    // Looks one second past the request, so that writes due a little later are taken as well.
    // Their bytes are joined first, because one frame may be spread over several writes.
    for (const TimedWrite& write : sim_.TakeDue(now + std::chrono::seconds(1))) {
      bytes.insert(bytes.end(), write.bytes.begin(), write.bytes.end());
    }
    FrameCollector collector;
    for (const std::uint8_t byte : bytes) {
      // Push returns true once a frame is complete; the first payload is returned and any bytes
      // after it are ignored.
      if (collector.Push(byte)) {
        return Bytes(collector.payload().begin(), collector.payload().end());
      }
    }
    // An empty result means that no whole frame came, which is how the tests recognise a silent
    // simulator.
    return {};
  }

  Simulator sim_{PowerOnState{}, {}, LineTiming{}};
  FakeHost host_;
};

// The six slots as the model starts, and its whole configuration reply.
const std::string kDefaultSlots =
    "0F030302"
    "0F030302"
    "0F030302"
    "0F030302"
    "0F030302"
    "0F030302";
// The reply code 85, six slots of four bytes and one flag byte: 1 + 24 + 1 = 26 bytes.
const std::string kDefaultConfig = "85" + kDefaultSlots + "00";

TEST_F(ControlLanguageTest, SettersAnswerWithTheValueNowInForceAndTheWireFollows) {
  struct Case {
    const char* command;
    std::string answer;
  };
  // The cases run in this order on one simulator, and what they leave behind (version 0.255, the
  // last counters, count-up on) is what the requests after the loop read.
  const Case cases[] = {
      {"version", "ok 1.3\n"},
      {"version 0.255", "ok 0.255\n"},
      {"counters", "ok 0 0 0 0 0 0 0 0 0 0 0 0\n"},
      {"counters 258 -1 -2147483648 3 4 5 6 7 8 9 10 0x7FFFFFFF",
       "ok 258 -1 -2147483648 3 4 5 6 7 8 9 10 2147483647\n"},
      {"counters 0xFFFFFFFF 0 0 0 0 0 0 0 0 0 0 4294967295", "ok -1 0 0 0 0 0 0 0 0 0 0 -1\n"},
      {"count-up", "ok off\n"},
      {"count-up on", "ok on\n"},
      {"config", "ok " + kDefaultConfig + "\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.command), c.answer) << c.command;
  }
  // A reply code is the request code with its top bit set, 0x01 giving 0x81; the major and minor
  // version follow as one byte each.
  EXPECT_EQ(Ask({0x01}), (Bytes{0x81, 0x00, 0xFF}));
  const Bytes counters = Ask({0x03});
  // One code byte and twelve counters of four bytes: 1 + 12 * 4 = 49.
  ASSERT_EQ(counters.size(), 49u);
  EXPECT_EQ(Bytes(counters.begin() + 1, counters.begin() + 5), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
  // Each read adds one to every counter: the zeros become 1, and the first and last go from -1 to
  // 0.
  EXPECT_EQ(Run("counters"), "ok 0 1 1 1 1 1 1 1 1 1 1 0\n") << "counted up after the read";
}

TEST_F(ControlLanguageTest, ConfigTakesTwentyFiveOrTwentySixBytesWithSpaces) {
  // This is the 25-byte form, 24 bytes of slots and the flag byte; the answer puts the code 85 in
  // front.
  EXPECT_EQ(Run("config 00000000 FFFFFFFF 0F030302 0F030302 0F030302 0F030302 03"),
            "ok 8500000000FFFFFFFF0F0303020F0303020F0303020F03030203\n");
  EXPECT_EQ(Ask({0x05}).back(), 0x03);
  const std::string with_code =
      "85"
      "01020304"
      "01020304"
      "01020304"
      "01020304"
      "01020304"
      "01020304"
      "FC";
  // The 26-byte form brings the code 85 along, so an answer of "config" can be given back as it
  // stands.
  EXPECT_EQ(Run("config " + with_code), "ok " + with_code + "\n");
  const Bytes read = Ask({0x05});
  ASSERT_EQ(read.size(), 26u);
  EXPECT_EQ(read[1], 0x01);
  EXPECT_EQ(read[25], 0xFC) << "reserved flag bits are kept";
  // Too short with 3 bytes, too long with 24 + 3 = 27 bytes, and not hex at all.
  for (const std::string& bad : {std::string("config 0F0303"), "config " + kDefaultSlots + "000000",
                                 std::string("config zz")}) {
    // With position 0, rfind can only match at the very start, so this tests for a prefix.
    EXPECT_EQ(Run(bad).rfind("error ", 0), 0u) << bad;
  }
  EXPECT_EQ(Run("config"), "ok 85" + with_code.substr(2) + "\n") << "a refused set changes nothing";
}

TEST_F(ControlLanguageTest, FaultsAreSetListedAndCleared) {
  EXPECT_EQ(Run("fault list"), "ok 0\nend\n");
  EXPECT_EQ(Run("fault set silent block=5120"), "ok silent block=5120\n");
  EXPECT_EQ(Run("fault set wrong-code 7F code=13"), "ok wrong-code 7F code=13\n");
  EXPECT_EQ(Run("fault list"), "ok 2\nsilent block=5120\nwrong-code 7F code=13\nend\n");
  // The four bytes after 0x12 are the offset, high byte first: 00 00 14 00 is 0x1400, or 5120, the
  // block named in the fault. Then come a length of 1 and one data byte.
  EXPECT_EQ(Ask({0x12, 0x00, 0x00, 0x14, 0x00, 0x00, 0x01, 0xAA}), Bytes{}) << "silent block";
  EXPECT_EQ(Ask({0x12, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0xAA}), Bytes{kRefusedCode})
      << "another block is answered (refused: no update begun)";
  // The number is how many faults were removed: first the silent one, then the wrong-code one that
  // was left.
  EXPECT_EQ(Run("fault clear silent"), "ok 1\n");
  EXPECT_EQ(Run("fault clear all"), "ok 1\n");
  EXPECT_EQ(Run("fault set silent"), "ok silent all\n");
  // Without a name the command clears every fault, as "all" does.
  EXPECT_EQ(Run("fault clear"), "ok 1\n");
  for (const char* bad : {"fault", "fault set", "fault set bogus", "fault clear bogus",
                          "fault list all", "fault set delay"}) {
    EXPECT_EQ(Run(bad).rfind("error ", 0), 0u) << bad;
  }
}

TEST_F(ControlLanguageTest, RequestsListEveryPayloadSinceTheLastResetInOrder) {
  EXPECT_EQ(Run("requests"), "ok 0\nend\n");
  Run("fault set silent count=1");
  // The fault swallows the reply to this request, yet the list below still holds it: requests are
  // recorded whether or not they are answered.
  Ask({0x01});
  Ask({0x01});
  Ask({0x06, 0xAB});
  EXPECT_EQ(Run("requests"), "ok 3\n01\n01\n06AB\nend\n");
  Run("version 2.10");
  // A reset empties the list of requests and also brings back the power-on version.
  EXPECT_EQ(Run("reset"), "ok\n");
  EXPECT_EQ(Run("requests"), "ok 0\nend\n");
  EXPECT_EQ(Run("version"), "ok 1.3\n");
}

TEST_F(ControlLanguageTest, UpdateReportsStateLengthsAndCrcsAndSaveImageWritesTheImage) {
  EXPECT_EQ(Run("update"),
            "ok idle announced_length=0 announced_crc=0x0000 received_length=0 "
            "received_crc=0xFFFF blocks=0 repeated_blocks=0\n");
  // "123456789" has the CRC 0x4B37.
  Ask({0x11, 0x00, 0x00, 0x00, 0x09, 0x4B, 0x37});
  // Offset 0 in four bytes, length 9 in two, then the data. It matches the 9 bytes and the CRC
  // announced by the 0x11 request before it, so the closing 0x13 is accepted.
  Ask({0x12, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09, '1', '2', '3', '4', '5', '6', '7', '8', '9'});
  EXPECT_EQ(Ask({0x13}), Bytes{0x93});
  EXPECT_EQ(Run("update"),
            "ok complete announced_length=9 announced_crc=0x4B37 received_length=9 "
            "received_crc=0x4B37 blocks=1 repeated_blocks=0\n");

  char path[] = "/tmp/sim-image-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // Only the unique name is needed; save-image opens the path itself and has to replace the empty
  // file made here.
  close(fd);
  EXPECT_EQ(Run(std::string("save-image ") + path), "ok 9 bytes\n");
  std::ifstream file(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "123456789");
  std::remove(path);
  EXPECT_EQ(Run("save-image /nonexistent-folder/image.bin").rfind("error ", 0), 0u);
}

TEST_F(ControlLanguageTest, LineHangupAndQuitGoToTheHost) {
  EXPECT_EQ(Run("line"), "ok /dev/pts/7\n");
  EXPECT_EQ(Run("hangup"), "ok /dev/pts/99\n");
  host_.fail_hangup = true;
  EXPECT_EQ(Run("hangup"), "error no new line\n");
  // The failed hangup reached the host as well.
  EXPECT_EQ(host_.hangups, 2);
  EXPECT_FALSE(host_.quit);
  EXPECT_EQ(Run("quit"), "ok\n");
  EXPECT_TRUE(host_.quit);
}

TEST_F(ControlLanguageTest, BusSetsTheScenarioAndTheCountersFollowTheTimeOfEachCommand) {
  using namespace std::chrono_literals;
  const SimTime start = SimTime{} + 100s;
  // Resets at a known time first, since the counter values below are worked out from start.
  EXPECT_EQ(Run("reset", start), "ok\n");
  EXPECT_EQ(Run("bus", start), "ok quiet\n");
  EXPECT_EQ(Run("bus can0 traffic 800", start), "ok can0 traffic 800; can1 quiet\n");
  // 800 frames a second for 2 s make 1600, in the second value (CAN0 RX) and the seventh (CAN1
  // TX).
  EXPECT_EQ(Run("counters", start + 2s), "ok 0 1600 0 0 0 0 1600 0 0 0 0 0\n")
      << "CAN0 receives, and CAN1 sends what it received";
  EXPECT_EQ(Run("bus restart every 60", start + 2s),
            "ok can0 traffic 800; can1 quiet; restart every 60\n");
  // A restart on the spot zeroes the counters but leaves the periodic restart in force, so the
  // description stays the same.
  EXPECT_EQ(Run("bus restart", start + 2s), "ok can0 traffic 800; can1 quiet; restart every 60\n");
  EXPECT_EQ(Run("counters", start + 3s), "ok 0 800 0 0 0 0 800 0 0 0 0 0\n") << "from zero";
  const std::string refused = Run("bus can2 quiet", start + 3s);
  EXPECT_EQ(refused.rfind("error unknown bus scenario 'can2'", 0), 0u) << refused;
  const Bytes counters = Ask({0x03}, start + 4s);
  ASSERT_EQ(counters.size(), 49u);
  // Bytes 5 to 8 hold the second counter. The last restart was at 2 s, so by 4 s it has reached 2
  // * 800 = 1600, or 0x0640; the refused command in between did not disturb the scenario.
  EXPECT_EQ(Bytes(counters.begin() + 5, counters.begin() + 9), (Bytes{0x00, 0x00, 0x06, 0x40}))
      << "the wire carries the counters at the time the request came: 1600";
  EXPECT_EQ(Run("reset", start + 10s), "ok\n");
  EXPECT_EQ(Run("bus", start + 10s), "ok quiet\n") << "back to the buses of power-on";
}

TEST_F(ControlLanguageTest, LinesAreTrimmedAndMistakesAnsweredWithAnError) {
  EXPECT_EQ(Run("version\r"), "ok 1.3\n");
  EXPECT_EQ(Run("  version   3.4 "), "ok 3.4\n");
  EXPECT_EQ(Run(""), "");
  EXPECT_EQ(Run("   "), "");
  // Some of these miss by one step: 256 does not fit a version byte, and 0x100000000 is one more
  // than 32 bits can hold.
  for (const char* bad : {"frobnicate", "version 256.0", "version 1", "version 1.x", "reset now",
                          "counters 1 2 3", "counters 1 2 3 4 5 6 7 8 9 10 11 0x100000000",
                          "count-up maybe", "requests all", "save-image", "quit now"}) {
    const std::string answer = Run(bad);
    EXPECT_EQ(answer.rfind("error ", 0), 0u) << bad << " -> " << answer;
    // The first newline must also be the last character, so that a reader going line by line gets
    // the whole error at once.
    EXPECT_EQ(answer.find('\n'), answer.size() - 1) << "one line: " << bad;
  }
  EXPECT_FALSE(host_.quit);
  EXPECT_EQ(Run("version"), "ok 3.4\n") << "refused commands change nothing";
}

TEST_F(ControlLanguageTest, HelpListsEveryCommand) {
  const std::string help = Run("help");
  EXPECT_EQ(help.rfind("ok ", 0), 0u);
  EXPECT_EQ(help.substr(help.size() - 4), "end\n");
  for (const char* command :
       {"reset", "version", "counters", "count-up", "config", "fault set", "fault clear",
        "fault list", "requests", "update", "save-image", "line", "hangup", "quit", "bus"}) {
    // The newline in front demands that a line of the help begins with the command; a mention
    // inside another line is not enough.
    EXPECT_NE(help.find(std::string("\n") + command), std::string::npos) << command;
  }
}

}  // namespace
}  // namespace tarvel::sim
