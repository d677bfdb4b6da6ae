// tarvel-sim over a real pseudo-terminal, with the link's own SerialPort and Transact as the
// client and the control channel for setting up and checking.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "device/firmware_image.h"
#include "device/firmware_update.h"
#include "link/serial_port.h"
#include "link/transact.h"
#include "scratch_folder.h"
#include "sim_child.h"

namespace tarvel::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// How long a wait for something the simulator does may take: a bound only a hang reaches.
constexpr int kHangBoundMs = 30000;

// A reply payload, or empty when Transact gave up.
Bytes Ask(SerialPort& port, const Bytes& request) {
  Outcome<Bytes> reply = Transact(port, request);
  return reply ? std::move(reply).value() : Bytes{};
}

class NoProgress : public UpdateProgress {
 public:
  void SetRange(std::int32_t) override {}
  void SetPosition(std::int32_t) override {}
};

TEST(SimPtyTest, AnswersEachCommandAndRecordsTheRequests) {
  SimChild sim({});
  ASSERT_TRUE(sim.running()) << sim.error();
  SerialPort port;
  ASSERT_TRUE(port.Open(sim.pty_path()));

  EXPECT_EQ(Ask(port, {0x01}), (Bytes{0x81, 0x01, 0x03}));
  ASSERT_EQ(sim.Command("counters 258 -1 0 0 0 0 0 0 0 0 0 7"), "ok 258 -1 0 0 0 0 0 0 0 0 0 7");
  const Bytes counters = Ask(port, {0x03});
  ASSERT_EQ(counters.size(), 49u);
  EXPECT_EQ(Bytes(counters.begin() + 1, counters.begin() + 9),
            (Bytes{0x00, 0x00, 0x01, 0x02, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(counters.back(), 7);

  Bytes write{0x06};
  for (int i = 0; i < 24; ++i) {
    write.push_back(static_cast<std::uint8_t>(i));
  }
  write.push_back(0x02);
  EXPECT_EQ(Ask(port, write), (Bytes{0x86}));
  Bytes read_back = write;
  read_back[0] = 0x85;
  EXPECT_EQ(Ask(port, {0x05}), read_back);

  EXPECT_TRUE(Ask(port, {0x7E}).empty()) << "an unknown command gets no reply";
  EXPECT_EQ(
      sim.ListCommand("requests"),
      (std::vector<std::string>{"01", "03", "06000102030405060708090A0B0C0D0E0F101112131415161702",
                                "05", "7E", "7E", "7E"}));
}

TEST(SimPtyTest, AnUpdateOverTheLineLandsByteForByteInTheSavedImage) {
  ScratchFolder dir("sim-pty");
  ASSERT_FALSE(dir.path().empty());
  SimChild sim({"--save-image", (dir / "received.bin").string()});
  ASSERT_TRUE(sim.running()) << sim.error();
  SerialPort port;
  ASSERT_TRUE(port.Open(sim.pty_path()));
  NoProgress progress;
  const auto image = FirmwareImage();
  ASSERT_EQ(RunFirmwareUpdate(port, image, progress).outcome, UpdateOutcome::kComplete);
  EXPECT_EQ(ReadText(dir / "received.bin"), std::string(image.begin(), image.end()));
  EXPECT_EQ(sim.Command("update").rfind("ok complete announced_length=13597 ", 0), 0u);

  // The end refused by the device itself: an image one byte short of the announced length.
  ASSERT_EQ(sim.Command("reset"), "ok");
  EXPECT_EQ(Ask(port, {0x11, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00}), Bytes{0x91});
  EXPECT_EQ(Ask(port, {0x12, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x55}), Bytes{0x92});
  EXPECT_EQ(Transact(port, Bytes{0x13}).failure(), Failure::kRefused);
  EXPECT_EQ(sim.Command("update").rfind("ok refused announced_length=2 ", 0), 0u);
  EXPECT_EQ(ReadText(dir / "received.bin"), "\x55") << "the image as received, for inspection";
}

// Each fault over the real line, and what the link's receiver makes of it.
TEST(SimPtyTest, FaultsReachTheWireAndAReceiverFollowingTheRulesCopes) {
  SimChild sim({});
  ASSERT_TRUE(sim.running()) << sim.error();
  SerialPort port;
  ASSERT_TRUE(port.Open(sim.pty_path()));
  struct Case {
    const char* fault;
    Bytes reply;   // what Transact returns
    int requests;  // sends it took
    bool late;     // a reply to an earlier send comes after Transact is done
  };
  const Case cases[] = {
      {"noise", {0x81, 0x01, 0x03}, 1, false},
      {"split", {0x81, 0x01, 0x03}, 1, false},
      {"lower-case", {0x81, 0x01, 0x03}, 1, false},
      {"delay 300", {0x81, 0x01, 0x03}, 2, true},  // the first reply lands in the second window
      {"silent count=2", {0x81, 0x01, 0x03}, 3, false},
      {"bad-checksum count=1", {0x81, 0x01, 0x03}, 2, false},
      {"wrong-code 83", {}, 3, false},  // another request's reply is never taken for this one's
      {"short 1", {0x81}, 1, false},
      {"silent", {}, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    ASSERT_EQ(sim.Command("reset"), "ok");
    ASSERT_EQ(sim.Command(std::string("fault set ") + c.fault).rfind("ok ", 0), 0u);
    EXPECT_EQ(Ask(port, {0x01}), c.reply);
    EXPECT_EQ(sim.ListCommand("requests"), std::vector<std::string>(c.requests, "01"));
    if (c.late) {
      // The reply to the second send comes after Transact is done; once it is in, opening the
      // port again drops it, so that it cannot pass for the next case's reply.
      ASSERT_TRUE(port.WaitForInput(kHangBoundMs)) << "the reply to the second send";
      ASSERT_TRUE(port.Open(sim.pty_path()));
    }
  }
}

TEST(SimPtyTest, OutlivesManyClientsWithoutSpinning) {
  SimChild sim({});
  ASSERT_TRUE(sim.running()) << sim.error();
  for (int cycle = 0; cycle < 200; ++cycle) {
    SerialPort port;
    ASSERT_TRUE(port.Open(sim.pty_path())) << "cycle " << cycle;
    if (cycle % 20 == 0) {
      ASSERT_EQ(Ask(port, {0x01}), (Bytes{0x81, 0x01, 0x03})) << "cycle " << cycle;
    }
  }
  // No client now. A simulator polling a hung-up master would burn a whole core meanwhile.
  const long before = sim.CpuTicks();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const long used = sim.CpuTicks() - before;
  const long ticks_per_second = ::sysconf(_SC_CLK_TCK);
  EXPECT_LT(used, ticks_per_second / 10) << "CPU ticks used while idle without a client";
  ASSERT_EQ(::kill(sim.pid(), 0), 0) << "the simulator ended";
  SerialPort port;
  ASSERT_TRUE(port.Open(sim.pty_path()));
  EXPECT_EQ(Ask(port, {0x01}), (Bytes{0x81, 0x01, 0x03}));
  EXPECT_EQ(sim.ListCommand("requests")->size(), 11u);
}

TEST(SimPtyTest, HangingUpClosesTheLineAndTheLinkLeadsToTheNewOne) {
  ScratchFolder dir("sim-pty");
  ASSERT_FALSE(dir.path().empty());
  const fs::path link = dir / "repeater";
  SimChild sim({"--link", link.string()});
  ASSERT_TRUE(sim.running()) << sim.error();
  ASSERT_EQ(fs::read_symlink(link), sim.pty_path());
  EXPECT_EQ(sim.Command("line"), "ok " + sim.pty_path());

  SerialPort port;
  ASSERT_TRUE(port.Open(link.string()));
  ASSERT_EQ(sim.Command("fault set hangup-after 1"), "ok hangup-after 1 all");
  EXPECT_EQ(Ask(port, {0x01}), (Bytes{0x81, 0x01, 0x03})) << "the last reply before the line goes";
  EXPECT_TRUE(Ask(port, {0x01}).empty()) << "the old line is dead";
  port.Close();
  // The port says at once that its line is gone; the simulator may still be making the new one.
  for (int i = 0; i < kHangBoundMs / 20 && fs::read_symlink(link) == sim.pty_path(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(port.Open(link.string()));
  EXPECT_EQ(Ask(port, {0x01}), (Bytes{0x81, 0x01, 0x03}));

  const std::string answer = sim.Command("hangup");
  ASSERT_EQ(answer.rfind("ok /dev/pts/", 0), 0u) << answer;
  EXPECT_EQ(fs::read_symlink(link), answer.substr(3));
  EXPECT_TRUE(Ask(port, {0x01}).empty());
  port.Close();
  ASSERT_TRUE(port.Open(link.string()));
  EXPECT_EQ(Ask(port, {0x01}), (Bytes{0x81, 0x01, 0x03}));
}

TEST(SimPtyTest, StopsCleanlyOnSigtermOrQuitAndRemovesItsLink) {
  ScratchFolder dir("sim-pty");
  ASSERT_FALSE(dir.path().empty());
  const fs::path link = dir / "repeater";
  {
    SimChild sim({"--link", link.string()});
    ASSERT_TRUE(sim.running()) << sim.error();
    SerialPort port;
    ASSERT_TRUE(port.Open(link.string()));  // a client still on the line
    ASSERT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(sim.Stop(SIGTERM), 0);
    EXPECT_FALSE(fs::is_symlink(link));
  }
  {
    SimChild sim({"--link", link.string()});
    ASSERT_TRUE(sim.running()) << sim.error();
    EXPECT_EQ(sim.Command("quit"), "ok");
    EXPECT_EQ(sim.Stop(0), 0);
    EXPECT_FALSE(fs::is_symlink(link));
  }
}

TEST(SimPtyTest, ALinkInUseIsRefusedAndALeftOverOneTakenOver) {
  ScratchFolder dir("sim-pty");
  ASSERT_FALSE(dir.path().empty());
  const fs::path link = dir / "repeater";
  {
    SimChild owner({"--link", link.string()});
    ASSERT_TRUE(owner.running()) << owner.error();
    {
      SimChild second({"--link", link.string()});
      EXPECT_FALSE(second.running());
      EXPECT_NE(second.Stop(0), 0);
    }
    EXPECT_EQ(fs::read_symlink(link), owner.pty_path()) << "the owner keeps its link";
  }
  // What a killed simulator leaves behind: a link to a pseudo-terminal that is gone.
  fs::create_symlink(dir / "gone", link);
  {
    SimChild sim({"--link", link.string()});
    ASSERT_TRUE(sim.running()) << sim.error();
    EXPECT_EQ(fs::read_symlink(link), sim.pty_path());
  }
  // Not a link at all: someone else's file.
  { std::ofstream(link) << "notes"; }
  SimChild sim({"--link", link.string()});
  EXPECT_FALSE(sim.running());
  EXPECT_EQ(ReadText(link), "notes");
}

TEST(SimPtyTest, TheLogHoldsEveryRequestAndReplyWithItsBytes) {
  ScratchFolder dir("sim-pty");
  ASSERT_FALSE(dir.path().empty());
  SimChild sim({"--log", (dir / "wire.log").string()});
  ASSERT_TRUE(sim.running()) << sim.error();
  SerialPort port;
  ASSERT_TRUE(port.Open(sim.pty_path()));
  ASSERT_EQ(Ask(port, {0x01}), (Bytes{0x81, 0x01, 0x03}));
  ASSERT_EQ(sim.Command("fault set split"), "ok split all");
  ASSERT_EQ(Ask(port, {0x01}), (Bytes{0x81, 0x01, 0x03}));
  ASSERT_EQ(sim.Command("quit"), "ok");
  ASSERT_EQ(sim.Stop(0), 0);

  std::ifstream log(dir / "wire.log");
  std::vector<std::string> wire;
  for (std::string line; std::getline(log, line);) {
    // "<UTC time> <kind> <text>"
    const std::size_t kind = line.find(' ');
    ASSERT_NE(kind, std::string::npos) << line;
    EXPECT_EQ(line[10], 'T') << line;
    const std::string rest = line.substr(kind + 1);
    if (rest.rfind("rx ", 0) == 0 || rest.rfind("tx ", 0) == 0) {
      wire.push_back(rest);
    }
  }
  EXPECT_EQ(wire, (std::vector<std::string>{"rx 0231303031313103", "tx 023130383130313033393503",
                                            "rx 0231303031313103", "tx 023130", "tx 383130",
                                            "tx 313033", "tx 393503"}));
}

TEST(SimPtyTest, TheControlChannelServesSeveralClientsAndPartialLines) {
  SimChild sim({});
  ASSERT_TRUE(sim.running()) << sim.error();
  // A second client on the same port, sending its command in pieces, ended by CR LF.
  sockaddr_in address{};
  socklen_t length = sizeof address;
  ASSERT_EQ(::getpeername(sim.control_fd(), reinterpret_cast<sockaddr*>(&address), &length), 0);
  UniqueFd other(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  ASSERT_TRUE(other.valid());
  ASSERT_EQ(::connect(other.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  for (const std::string_view piece : {"vers", "ion 2.", "10\r\n"}) {
    ASSERT_GT(::send(other.get(), piece.data(), piece.size(), MSG_NOSIGNAL), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::string answer;
  while (answer.find('\n') == std::string::npos) {
    char buffer[64];
    const ssize_t count = ::recv(other.get(), buffer, sizeof buffer, 0);
    ASSERT_GT(count, 0);
    answer.append(buffer, static_cast<std::size_t>(count));
  }
  EXPECT_EQ(answer, "ok 2.10\n");
  EXPECT_EQ(sim.Command("version"), "ok 2.10") << "one simulator behind both channels";
  EXPECT_EQ(sim.Command("bogus").rfind("error ", 0), 0u);
  other.reset();
  EXPECT_EQ(sim.Command("version"), "ok 2.10") << "a client leaving changes nothing";
}

}  // namespace
}  // namespace tarvel::testing
