/*
 * Runs the whole simulator on raw bytes: Receive takes what came in at a given time, finds the
 * frames in it, lets the model answer and queues the reply as timed writes, which NextDue
 * announces and TakeDue removes. Faults set beforehand change, delay or withhold that reply. Time
 * is passed in as an argument, so the tests step a made-up clock and never sleep. The fixture
 * leaves line timing off, so a plain reply is due the moment its request arrives; the pacing test
 * turns it on.
 */
#include "sim/model/simulator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/frame_codec.h"
#include "sim/model/text_fields.h"

namespace tarvel::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;
using std::chrono::milliseconds;

const SimTime kT0 = SimTime() + std::chrono::hours(1);

// EXPECT is used because ASSERT needs a function returning void. A text that does not parse fails
// the test, which then goes on with a default Fault.
Fault MakeFault(std::string_view text) {
  const auto words = SplitWords(text);
  const auto fault = ParseFault(words);
  EXPECT_TRUE(fault.ok()) << text << ": " << fault.error();
  return fault ? *fault : Fault{};
}

Bytes Frame(const Bytes& payload) {
  return EncodeFrame(payload);
}

// The payload of the first frame in `bytes` that a receiver following the frame rules accepts.
std::optional<Bytes> Accepted(const Bytes& bytes) {
  // An accepted frame with no payload comes back as empty Bytes, not as nullopt; the "short 0"
  // case below needs that difference.
  FrameCollector collector;
  for (const std::uint8_t byte : bytes) {
    if (collector.Push(byte)) {
      return Bytes(collector.payload().begin(), collector.payload().end());
    }
  }
  return std::nullopt;
}

Bytes Joined(const std::vector<TimedWrite>& writes) {
  Bytes bytes;
  for (const TimedWrite& write : writes) {
    bytes.insert(bytes.end(), write.bytes.begin(), write.bytes.end());
  }
  return bytes;
}

class SimulatorTest : public ::testing::Test {
 protected:
  // Sends one request at kT0 and returns every write due within `horizon`.
  std::vector<TimedWrite> Exchange(const Bytes& request,
                                   milliseconds horizon = milliseconds(1000)) {
    // TakeDue also removes what it returns, so a further exchange can start at kT0 again without
    // finding these writes.
    sim_.Receive(Frame(request), kT0);
    return sim_.TakeDue(kT0 + horizon);
  }

  Simulator sim_{PowerOnState{}, {}, LineTiming{}};
};

TEST_F(SimulatorTest, ARequestFrameGetsItsReplyFrameAtOnceAndIsRecorded) {
  sim_.Receive(Frame({0x01}), kT0);
  ASSERT_EQ(sim_.NextDue(), kT0);
  const auto writes = sim_.TakeDue(kT0);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].bytes, Frame({0x81, 0x01, 0x03}));
  EXPECT_FALSE(writes[0].hang_up_after);
  EXPECT_EQ(sim_.requests(), std::vector<Bytes>{{0x01}});
  EXPECT_FALSE(sim_.NextDue().has_value());
  const auto events = sim_.TakeEvents();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0].kind, SimEvent::Kind::kRequest);
  // The event holds the whole frame in hex, STX (02) and ETX (03) included, where requests() holds
  // the decoded payload.
  EXPECT_EQ(events[0].text, "0231303031313103");
}

TEST_F(SimulatorTest, ARequestArrivingInPiecesAmidNoiseIsFound) {
  Bytes bytes = {0x55, kEtx, kStx, '1', '0'};  // noise and a frame broken off by the next STX
  const Bytes frame = Frame({0x05});
  bytes.insert(bytes.end(), frame.begin(), frame.end());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    sim_.Receive(Bytes{bytes[i]}, kT0);
  }
  EXPECT_EQ(Accepted(Joined(sim_.TakeDue(kT0)))->at(0), 0x85);
  EXPECT_EQ(sim_.requests(), std::vector<Bytes>{{0x05}});
}

TEST_F(SimulatorTest, GarbageBadChecksumsEmptyFramesAndUnknownCommandsGetNoReply) {
  Bytes bad_checksum = Frame({0x01});
  // The last byte is ETX, so this is the second checksum digit: 11 becomes 12.
  bad_checksum[bad_checksum.size() - 2] = '2';
  const Bytes inputs[] = {
      Bytes{'h', 'e', 'l', 'l', 'o', kEtx},
      bad_checksum,
      Frame({}),
      Frame({0x02}),
      Bytes{kStx, kEtx},
  };
  // All inputs go to one simulator with no reset between them, so a rejected one must also leave
  // it able to find the next frame.
  for (const Bytes& input : inputs) {
    sim_.Receive(input, kT0);
  }
  EXPECT_TRUE(sim_.TakeDue(kT0 + milliseconds(1000)).empty());
  // Only the unknown command was a well-formed request.
  EXPECT_EQ(sim_.requests(), std::vector<Bytes>{{0x02}});
}

// What each fault does to the reply of one request.
TEST_F(SimulatorTest, EachFaultShapesTheReplyAsNamed) {
  Bytes config_reply{0x85};
  for (int slot = 0; slot < 6; ++slot) {
    config_reply.insert(config_reply.end(), {0x0F, 0x03, 0x03, 0x02});
  }
  config_reply.push_back(0x00);

  struct Case {
    const char* fault;
    Bytes request;
    std::optional<Bytes> accepted;  // what a receiver makes of the bytes; nothing: rejects them
  };
  // A fault with code= applies to requests of that code, so "silent code=03" leaves 0x01 answered.
  // "short" drops one byte, "short 25" keeps the first 25 of the configuration reply's 26, and
  // "short 0" keeps none. Shortened and wrong-code replies are still accepted, so their checksums
  // fit the changed payload.
  const Case cases[] = {
      {"silent", {0x01}, std::nullopt},
      {"silent code=03", {0x01}, Bytes{0x81, 0x01, 0x03}},
      {"wrong-code 83 code=01", {0x01}, Bytes{0x83, 0x01, 0x03}},
      {"short", {0x01}, Bytes{0x81, 0x01}},
      {"short 25 code=05", {0x05}, Bytes(config_reply.begin(), config_reply.end() - 1)},
      {"short 0", {0x01}, Bytes{}},
      {"bad-checksum", {0x01}, std::nullopt},
      {"lower-case", {0x05}, config_reply},
      {"noise", {0x01}, Bytes{0x81, 0x01, 0x03}},
      {"split", {0x05}, config_reply},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    // Reset drops the previous case's fault and its recorded request; without it the count of 1
    // below would fail.
    sim_.Reset();
    sim_.faults().Set(MakeFault(c.fault));
    const Bytes bytes = Joined(Exchange(c.request));
    EXPECT_EQ(Accepted(bytes), c.accepted);
    EXPECT_EQ(sim_.requests().size(), 1u) << "every request is recorded, answered or not";
  }

  sim_.Reset();
  sim_.faults().Set(MakeFault("wrong-code code=05"));
  EXPECT_EQ(Accepted(Joined(Exchange({0x05})))->at(0), 0x05) << "default: the request's code";
}

TEST_F(SimulatorTest, FaultsChangeTheBytesOnTheWireExactlyAsNamed) {
  sim_.faults().Set(MakeFault("lower-case"));
  // The configuration reply contains 0x0F, so it has a letter digit to show the case. A reply of
  // decimal digits alone would look the same both ways.
  const Bytes lower = Joined(Exchange({0x05}));
  EXPECT_EQ(lower, EncodeFrame(Accepted(lower).value(), true));
  EXPECT_NE(std::find(lower.begin(), lower.end(), 'f'), lower.end());

  sim_.Reset();
  sim_.faults().Set(MakeFault("bad-checksum"));
  Bytes bad = Joined(Exchange({0x01}));
  Bytes good = Frame({0x81, 0x01, 0x03});  // checksum 95
  ASSERT_EQ(bad.size(), good.size());
  // The last three bytes are two checksum digits and ETX. The checksum is raised from 95 to 96,
  // and the bytes before it stay as they were.
  EXPECT_EQ(std::string(bad.end() - 3, bad.end() - 1), "96");
  EXPECT_TRUE(std::equal(good.begin(), good.end() - 3, bad.begin()));

  sim_.Reset();
  sim_.faults().Set(MakeFault("noise"));
  const Bytes noisy = Joined(Exchange({0x01}));
  ASSERT_GT(noisy.size(), good.size());
  const Bytes before(noisy.begin(), noisy.end() - static_cast<std::ptrdiff_t>(good.size()));
  EXPECT_TRUE(
      std::equal(good.begin(), good.end(), noisy.end() - static_cast<std::ptrdiff_t>(good.size())));
  // The noise holds an STX and an ETX of its own, so a receiver cannot simply take the first of
  // either as the edge of the reply.
  EXPECT_NE(std::find(before.begin(), before.end(), kStx), before.end());
  EXPECT_NE(std::find(before.begin(), before.end(), kEtx), before.end());
}

TEST_F(SimulatorTest, DelayAndSplitSpreadTheReplyOverTime) {
  sim_.faults().Set(MakeFault("delay 250"));
  sim_.Receive(Frame({0x01}), kT0);
  EXPECT_TRUE(sim_.TakeDue(kT0 + milliseconds(249)).empty());
  EXPECT_EQ(sim_.NextDue(), kT0 + milliseconds(250));
  EXPECT_EQ(Joined(sim_.TakeDue(kT0 + milliseconds(250))), Frame({0x81, 0x01, 0x03}));

  sim_.Reset();
  sim_.faults().Set(MakeFault("split 20"));
  sim_.Receive(Frame({0x03}), kT0);
  Bytes joined;
  // The four pieces are due at 0, 20, 40 and 60 ms. Taking them step by step shows the spacing,
  // since a single late call would return them together.
  for (int piece = 0; piece < 4; ++piece) {
    const auto writes = sim_.TakeDue(kT0 + milliseconds(20 * piece));
    ASSERT_EQ(writes.size(), 1u) << "piece " << piece;
    EXPECT_FALSE(writes[0].bytes.empty());
    joined.insert(joined.end(), writes[0].bytes.begin(), writes[0].bytes.end());
  }
  EXPECT_FALSE(sim_.NextDue().has_value());
  EXPECT_EQ(Accepted(joined)->size(), 49u);
}

TEST_F(SimulatorTest, SilentForTheFirstTwoRequestsAnswersTheThirdTry) {
  sim_.faults().Set(MakeFault("silent count=2"));
  EXPECT_TRUE(Exchange({0x01}).empty());
  EXPECT_TRUE(Exchange({0x01}).empty());
  EXPECT_EQ(Joined(Exchange({0x01})), Frame({0x81, 0x01, 0x03}));
  EXPECT_EQ(sim_.requests().size(), 3u);
}

TEST_F(SimulatorTest, ASilentBlockLeavesTheOtherRequestsOfTheUpdateAnswered) {
  sim_.faults().Set(MakeFault("silent block=512"));
  EXPECT_EQ(Accepted(Joined(Exchange({0x11, 0x00, 0x00, 0x04, 0x00, 0x12, 0x34}))), Bytes{0x91});
  const Bytes data(512, 0xA5);
  Bytes block0{0x12, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00};
  block0.insert(block0.end(), data.begin(), data.end());
  // The fault matches the offset field, where 0x0200 is 512. The update announces 1024 bytes, so
  // this block is a valid one and the silence comes from the fault, for the repeat as well.
  Bytes block1{0x12, 0x00, 0x00, 0x02, 0x00, 0x02, 0x00};
  block1.insert(block1.end(), data.begin(), data.end());
  EXPECT_EQ(Accepted(Joined(Exchange(block0))), Bytes{0x92});
  EXPECT_TRUE(Exchange(block1).empty());
  EXPECT_TRUE(Exchange(block1).empty());
}

TEST_F(SimulatorTest, HangupAfterMarksTheLastFrameBeforeTheLineGoes) {
  sim_.faults().Set(MakeFault("hangup-after 2"));
  auto writes = Exchange({0x01});
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_FALSE(writes[0].hang_up_after);
  writes = Exchange({0x01});
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_TRUE(writes[0].hang_up_after);
  EXPECT_EQ(writes[0].bytes, Frame({0x81, 0x01, 0x03}));

  // With 0 a write still appears, though it has no bytes, because hang_up_after needs a write to
  // carry it.
  sim_.faults().Set(MakeFault("hangup-after 0"));
  writes = Exchange({0x01});
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_TRUE(writes[0].bytes.empty()) << "no reply: the line goes instead";
  EXPECT_TRUE(writes[0].hang_up_after);
}

TEST_F(SimulatorTest, RefusalsAndTheEndOfAnUpdateAreReported) {
  // A block with no update begun gives one kRefused. The begin then announces one byte that is
  // never sent, so the end gives both kRefused and kUpdateEnded, in that order.
  Exchange({0x12, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00});
  Exchange({0x11, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00});
  const auto end = Exchange({0x13});
  EXPECT_EQ(Accepted(Joined(end)), Bytes{kRefusedCode});
  std::vector<SimEvent::Kind> kinds;
  for (const SimEvent& event : sim_.TakeEvents()) {
    if (event.kind != SimEvent::Kind::kRequest) {
      kinds.push_back(event.kind);
    }
  }
  EXPECT_EQ(kinds, (std::vector<SimEvent::Kind>{SimEvent::Kind::kRefused, SimEvent::Kind::kRefused,
                                                SimEvent::Kind::kUpdateEnded}));
}

TEST(SimulatorPacingTest, RepliesWaitForTheRequestsAndTheirOwnLineTimeAndTheFlash) {
  Simulator sim(PowerOnState{}, {}, LineTiming{true, milliseconds(30)});
  const Bytes version = Frame({0x01});
  const Bytes reply = Frame({0x81, 0x01, 0x03});
  sim.Receive(version, kT0);
  // A paced reply is due when its last byte is out: here 8 request bytes and then 12 reply bytes
  // after kT0.
  EXPECT_EQ(sim.NextDue(), kT0 + LineTime(version.size()) + LineTime(reply.size()));
  sim.TakeDue(kT0 + milliseconds(10));

  // Two requests read at once come in one after the other on the line.
  const SimTime t1 = kT0 + milliseconds(100);
  Bytes two = version;
  two.insert(two.end(), version.begin(), version.end());
  sim.Receive(two, t1);
  const auto writes = sim.TakeDue(t1 + milliseconds(10));
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].due, t1 + LineTime(8) + LineTime(12));
  // The second request has arrived before the first reply is out: its reply waits for the line.
  EXPECT_EQ(writes[1].due, writes[0].due + LineTime(12));

  // A block: its frame's time, the flash time, the acknowledgement's time.
  const SimTime t2 = kT0 + milliseconds(200);
  sim.Receive(Frame({0x11, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00}), t2);
  // Takes the begin's acknowledgement off the queue; otherwise NextDue below would report that one
  // and not the block's.
  sim.TakeDue(t2 + milliseconds(10));
  const Bytes block = Frame({0x12, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x42});
  const SimTime t3 = kT0 + milliseconds(300);
  sim.Receive(block, t3);
  EXPECT_EQ(sim.NextDue(), t3 + LineTime(block.size()) + milliseconds(30) + LineTime(8));
  // 7 header and 512 data bytes at two characters each, plus 6 characters around them, make 1044.
  // At 10 bits a byte and 115200 bit/s that is 90.625 ms.
  EXPECT_EQ(LineTime(1044), std::chrono::nanoseconds(90'625'000)) << "the largest request frame";
}

TEST_F(SimulatorTest, ResetAndALineDroppedForgetWhatWasUnderWay) {
  // The delay is a start fault, given at construction. The cleared list, the silent fault and
  // version 9.9 set next are changes that Reset has to undo, in the model as well as in the
  // faults.
  Simulator sim(PowerOnState{}, {MakeFault("delay 100")}, LineTiming{});
  sim.faults().Clear(std::nullopt);
  sim.faults().Set(MakeFault("silent"));
  sim.model().set_version({9, 9});
  sim.Receive(Frame({0x01}), kT0);
  sim.Reset();
  EXPECT_TRUE(sim.requests().empty());
  ASSERT_EQ(sim.faults().faults().size(), 1u);
  EXPECT_EQ(sim.faults().faults()[0].Describe(), "delay 100 all") << "the start faults return";
  sim.Receive(Frame({0x01}), kT0);
  EXPECT_EQ(Joined(sim.TakeDue(kT0 + milliseconds(100))), Frame({0x81, 0x01, 0x03}));

  sim.Receive(Frame({0x01}), kT0);  // its reply is due later
  const Bytes half = Frame({0x03});
  // One reply is now queued and half a frame is held. LineDropped forgets both, so the second half
  // arrives without its STX and never becomes a request; the two recorded are the whole frames
  // since the reset.
  sim.Receive(Bytes(half.begin(), half.begin() + 4), kT0);
  sim.LineDropped();
  sim.Receive(Bytes(half.begin() + 4, half.end()), kT0);
  EXPECT_TRUE(sim.TakeDue(kT0 + milliseconds(1000)).empty());
  EXPECT_EQ(sim.requests().size(), 2u) << "the record stays";
}

}  // namespace
}  // namespace tarvel::sim
