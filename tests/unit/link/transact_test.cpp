#include "link/transact.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bytes.h"
#include "fake_serial_line.h"
#include "link/frame_codec.h"

namespace tarvel {
namespace {

using testing::Bytes;
using testing::Concat;
using testing::FakeSerialLine;
using testing::kEtxByte;
using testing::kStxByte;
using testing::MakeFakeSerialBackend;
using testing::Text;

const Bytes kVersionRequest{0x02, 0x31, 0x30, 0x30, 0x31, 0x31, 0x31, 0x03};
const Bytes kVersionPayload{0x81, 0x01, 0x03};
const Bytes kVersionReply = EncodeFrame(kVersionPayload);
const Bytes kEmptyReply = Concat({kStxByte, Text("1010"), kEtxByte});
const Bytes kRequest{0x01};

// A window runs from its start until more than 200 ms have passed: with the scripted clock each
// silent window lasts exactly 201 ms, so the sends go out at 0, 201 and 402.
constexpr std::uint32_t kWindowSpanMs = kReceiveWindowMs + 1;
const std::vector<std::uint32_t> kOneSend{0};
const std::vector<std::uint32_t> kTwoSends{0, kWindowSpanMs};
const std::vector<std::uint32_t> kThreeSends{0, kWindowSpanMs, 2 * kWindowSpanMs};

struct Delivery {
  std::uint32_t after_ms;  // from the start of Transact
  Bytes bytes;
};

// A port open on a fresh fake line, on which the script's bytes arrive timed from now (the start
// of the exchange).
struct ScriptedPort {
  explicit ScriptedPort(const std::vector<Delivery>& script) {
    opened = static_cast<bool>(port.Open(1));
    start_ms = line->now_ms();
    for (const Delivery& delivery : script) {
      line->DeliverAt(start_ms + delivery.after_ms, delivery.bytes);
    }
  }

  std::shared_ptr<FakeSerialLine> line = std::make_shared<FakeSerialLine>();
  SerialPort port{MakeFakeSerialBackend(line)};
  bool opened = false;
  std::uint32_t start_ms = 0;
};

struct ExchangeCase {
  std::string name;
  std::vector<Delivery> script;
  Bytes expected_payload;                    // empty: Transact fails
  std::vector<std::uint32_t> send_times_ms;  // from the start of Transact
};

class TransactTest : public ::testing::TestWithParam<ExchangeCase> {};

TEST_P(TransactTest, ReturnsTheFirstAcceptedReply) {
  const ExchangeCase& c = GetParam();
  ScriptedPort scripted(c.script);
  ASSERT_TRUE(scripted.opened);
  const auto& line = scripted.line;
  const Outcome<Bytes> reply = Transact(scripted.port, kRequest);

  if (c.expected_payload.empty()) {
    EXPECT_FALSE(reply);
  } else {
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, c.expected_payload);
  }
  ASSERT_EQ(line->writes().size(), c.send_times_ms.size());
  for (std::size_t send = 0; send < line->writes().size(); ++send) {
    EXPECT_EQ(line->writes()[send], kVersionRequest) << "send " << send;
    EXPECT_EQ(line->write_times()[send] - scripted.start_ms, c.send_times_ms[send])
        << "send " << send;
  }
}

Bytes Part(const Bytes& bytes, std::size_t from, std::size_t to) {
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
               bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TransactTest,
    ::testing::Values(
        ExchangeCase{"AnsweredAtOnce", {{5, kVersionReply}}, kVersionPayload, kOneSend},
        ExchangeCase{"SplitOverSeveralReads",
                     {{1, Part(kVersionReply, 0, 4)},
                      {50, Part(kVersionReply, 4, 8)},
                      {150, Part(kVersionReply, 8, 12)}},
                     kVersionPayload,
                     kOneSend},
        ExchangeCase{
            "NoiseWithStrayEtxIgnored",
            {{1, Concat({Text("zz"), kEtxByte, Text("1010"), kEtxByte})}, {3, kVersionReply}},
            kVersionPayload,
            kOneSend},
        ExchangeCase{"SecondStxRestartsTheFrame",
                     {{1, Concat({kStxByte, Text("10")})}, {2, kVersionReply}},
                     kVersionPayload,
                     kOneSend},
        ExchangeCase{"LowerCaseAccepted",
                     {{5, EncodeFrame(kVersionPayload, true)}},
                     kVersionPayload,
                     kOneSend},
        ExchangeCase{"BadChecksumThenGoodFrameInOneWindow",
                     {{5, Concat({kStxByte, Text("1081010396"), kEtxByte})}, {20, kVersionReply}},
                     kVersionPayload,
                     kOneSend},
        ExchangeCase{"OddTextThenGoodFrame",
                     {{5, Concat({kStxByte, Text("108101039"), kEtxByte, kVersionReply})}},
                     kVersionPayload,
                     kOneSend},
        ExchangeCase{"WrongAddressNeverAccepted",
                     {{5, Concat({kStxByte, Text("118192"), kEtxByte})},
                      {206, Concat({kStxByte, Text("118192"), kEtxByte})},
                      {407, Concat({kStxByte, Text("118192"), kEtxByte})}},
                     {},
                     kThreeSends},
        ExchangeCase{"StxEtxRejected", {{5, Concat({kStxByte, kEtxByte})}}, {}, kThreeSends},
        // An empty payload ends its window at once, and the next send follows straight away.
        ExchangeCase{"EmptyPayloadCountsAsNoReply",
                     {{5, kEmptyReply}, {100, kVersionReply}},
                     kVersionPayload,
                     {0, 5}},
        ExchangeCase{"EmptyPayloadEveryTime",
                     {{5, kEmptyReply}, {10, kEmptyReply}, {15, kEmptyReply}},
                     {},
                     {0, 5, 10}},
        ExchangeCase{"SilentDevice", {}, {}, kThreeSends},
        ExchangeCase{
            "ReplyAtTheLastMomentOfTheWindow", {{200, kVersionReply}}, kVersionPayload, kOneSend},
        ExchangeCase{
            "LateReplyTakenByTheNextWindow", {{250, kVersionReply}}, kVersionPayload, kTwoSends},
        ExchangeCase{"ReplyCutByTheWindowEndIsLost",
                     {{195, Part(kVersionReply, 0, 6)}, {210, Part(kVersionReply, 6, 12)}},
                     {},
                     kThreeSends},
        ExchangeCase{"LateReplyThenOwnReplyTakesTheFirst",
                     {{250, EncodeFrame(Bytes{0x81, 0x01, 0x02})}, {260, kVersionReply}},
                     Bytes({0x81, 0x01, 0x02}),
                     kTwoSends}),
    [](const auto& test) { return test.param.name; });

class ExchangeFixture : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(port_.Open(1)); }

  std::shared_ptr<FakeSerialLine> line_ = std::make_shared<FakeSerialLine>();
  SerialPort port_{MakeFakeSerialBackend(line_)};
};

TEST_F(ExchangeFixture, SilentExchangeSleepsThroughItsThreeWindows) {
  const std::uint32_t start_ms = line_->now_ms();
  EXPECT_EQ(Transact(port_, kRequest).failure(), Failure::kNoReply);
  EXPECT_EQ(line_->now_ms() - start_ms, kMaxSends * kWindowSpanMs);
  // One wait per silent window: nothing polls in a loop.
  EXPECT_EQ(line_->wait_calls(), kMaxSends);
}

TEST_F(ExchangeFixture, ScriptedRepeaterAnswersFromTheWriteHandler) {
  // The way other modules' tests script a repeater: answer each request some time after it.
  int requests = 0;
  line_->OnWrite([&](FakeSerialLine& line, std::span<const std::uint8_t> written) {
    ++requests;
    EXPECT_EQ(Bytes(written.begin(), written.end()), kVersionRequest);
    if (requests == 2) {  // the first request goes unanswered
      line.DeliverAfter(3, kVersionReply);
    }
  });
  const std::uint32_t start_ms = line_->now_ms();
  const Outcome<Bytes> reply = Transact(port_, kRequest);
  ASSERT_TRUE(reply);
  EXPECT_EQ(*reply, kVersionPayload);
  EXPECT_EQ(requests, 2);
  EXPECT_EQ(line_->now_ms() - start_ms, kWindowSpanMs + 3);
}

TEST_F(ExchangeFixture, WindowsSurviveTheClockWrapping) {
  auto line = std::make_shared<FakeSerialLine>(0xFFFFFF80U);
  SerialPort port(MakeFakeSerialBackend(line));
  ASSERT_TRUE(port.Open(1));
  EXPECT_FALSE(Transact(port, kRequest));
  EXPECT_EQ(line->writes().size(), 3U);
  EXPECT_EQ(line->now_ms(), 0xFFFFFF80U + kMaxSends * kWindowSpanMs);

  line->OnWrite(
      [](FakeSerialLine& l, std::span<const std::uint8_t>) { l.DeliverAfter(150, kVersionReply); });
  EXPECT_EQ(Transact(port, kRequest).value(), kVersionPayload);
}

// A repeater that answers 250 ms late answers every send: the exchange takes the first answer in
// its second window, and the second answer, still on its way, holds what the repeater held then.
// The next request of the same kind must get its own answer, not that one.
TEST_F(ExchangeFixture, LateAnswerToAResentRequestIsNotTakenByTheNext) {
  const Bytes old_payload{0x81, 0x01, 0x02};
  const Bytes new_payload{0x81, 0x01, 0x03};
  std::vector<std::uint32_t> send_ms;
  bool answer_new = false;
  line_->OnWrite([&](FakeSerialLine& line, std::span<const std::uint8_t>) {
    send_ms.push_back(line.now_ms());
    line.DeliverAfter(250, EncodeFrame(answer_new ? new_payload : old_payload));
  });
  const std::array<std::uint8_t, 1> request = {0x01};
  const Outcome<Bytes> first = Transact(port_, request);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first.value(), old_payload);
  ASSERT_EQ(send_ms.size(), 2U);

  answer_new = true;
  const Outcome<Bytes> second = Transact(port_, request);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second.value(), new_payload);
  ASSERT_GE(send_ms.size(), 3U);
  EXPECT_GE(send_ms[2], send_ms[1] + 250) << "sent before the late answer came";
}

// Sends that were lost on the way get no late answer: the next exchange waits for one only until
// as long after the unanswered send as the answer took after the first send (here it came 3 ms
// after the second send, 204 ms after the first), plus 50 ms; an exchange answered at the first
// send leaves nothing to wait for; and a port opened again forgets what the old line owed.
TEST_F(ExchangeFixture, UnansweredSendsDelayTheNextExchangeBoundedly) {
  std::vector<std::uint32_t> send_ms;
  line_->OnWrite([&](FakeSerialLine& line, std::span<const std::uint8_t>) {
    send_ms.push_back(line.now_ms());
    if (send_ms.size() != 1) {  // the first request is lost
      line.DeliverAfter(3, kVersionReply);
    }
  });
  const std::array<std::uint8_t, 1> request = {0x01};
  ASSERT_TRUE(Transact(port_, request).ok());
  ASSERT_TRUE(Transact(port_, request).ok());
  ASSERT_TRUE(Transact(port_, request).ok());
  ASSERT_EQ(send_ms.size(), 4U);
  EXPECT_EQ(send_ms[2] - send_ms[1], 204U + 50U);
  EXPECT_EQ(send_ms[3] - send_ms[2], 3U);

  ASSERT_TRUE(port_.Open(1));
  send_ms.clear();
  ASSERT_TRUE(Transact(port_, request).ok());
  ASSERT_TRUE(Transact(port_, request).ok());
  port_.Close();
  ASSERT_TRUE(port_.Open(1));
  const std::uint32_t reopened_ms = line_->now_ms();
  ASSERT_TRUE(Transact(port_, request).ok());
  EXPECT_EQ(send_ms.back(), reopened_ms);
}

TEST_F(ExchangeFixture, ClosedPortSendsNothingAndWaitsOutEveryWindow) {
  port_.Close();
  const std::uint32_t start_ms = line_->now_ms();
  line_->DeliverAfter(5, kVersionReply);
  EXPECT_EQ(Transact(port_, kRequest).failure(), Failure::kNoReply);
  EXPECT_TRUE(line_->writes().empty());
  EXPECT_EQ(line_->read_calls(), 0);
  EXPECT_EQ(line_->now_ms() - start_ms, kMaxSends * kWindowSpanMs);
}

TEST_F(ExchangeFixture, LostLineEndsTheExchangeAtOnce) {
  line_->Vanish();
  const std::uint32_t start_ms = line_->now_ms();
  const std::array<std::uint8_t, 1> request = {0x01};
  const Outcome<Bytes> outcome = Transact(port_, request);
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.fault(), (LinkFault{Failure::kLineLost, 5, "Input/output error"}));
  EXPECT_EQ(line_->now_ms(), start_ms);
  EXPECT_EQ(line_->wait_calls(), 0);
}

// The port's stop check ends an exchange within the window it came in: no further send, and the
// fault says how many sends went out (0: none, so the repeater cannot have acted on it). A reply
// already there when the stop comes is still taken.
TEST_F(ExchangeFixture, StopCheckEndsTheExchangeWithinItsWindow) {
  struct StopCase {
    std::string name;
    std::uint32_t stop_at_ms;  // from the start of Transact
    std::vector<Delivery> script;
    std::size_t sends;
    bool answered;
  };
  const std::vector<StopCase> cases{
      {"BeforeTheFirstSend", 0, {}, 0, false},
      {"InTheFirstWindow", 50, {}, 1, false},
      {"InTheSecondWindow", 250, {}, 2, false},
      {"AfterTheReplyCame", 50, {{30, kVersionReply}}, 1, true},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPort scripted(c.script);
    ASSERT_TRUE(scripted.opened);
    const auto& line = scripted.line;
    const std::uint32_t start_ms = scripted.start_ms;
    scripted.port.SetStopCheck([&] { return line->now_ms() - start_ms >= c.stop_at_ms; });
    const std::array<std::uint8_t, 1> request = {0x01};
    const Outcome<Bytes> outcome = Transact(scripted.port, request);
    EXPECT_EQ(line->writes().size(), c.sends);
    if (c.answered) {
      ASSERT_TRUE(outcome.ok());
      EXPECT_EQ(outcome.value(), kVersionPayload);
      continue;
    }
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.fault(), (LinkFault{Failure::kStopped, static_cast<int>(c.sends), {}}));
    // Seen within the stop check's poll (20 ms), not at the window's end.
    EXPECT_LE(line->now_ms() - start_ms, c.stop_at_ms + 20) << "ended late";
  }
}

// How an exchange for request 0x01 (reply code 0x81) ends when these bytes come.
struct OutcomeCase {
  std::string name;
  std::vector<Delivery> script;
  Bytes expected_payload;  // empty: the fault below
  LinkFault expected_fault;
  std::size_t sends;
};

class TransactOutcomeTest : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(TransactOutcomeTest, SaysHowTheExchangeEnded) {
  const OutcomeCase& c = GetParam();
  ScriptedPort scripted(c.script);
  ASSERT_TRUE(scripted.opened);
  const std::array<std::uint8_t, 1> request = {0x01};
  const Outcome<Bytes> outcome = Transact(scripted.port, request);
  if (c.expected_payload.empty()) {
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.fault(), c.expected_fault);
  } else {
    ASSERT_TRUE(outcome.ok()) << static_cast<int>(outcome.failure());
    EXPECT_EQ(*outcome, c.expected_payload);
  }
  EXPECT_EQ(scripted.line->writes().size(), c.sends);
}

const Bytes kConfigReply = EncodeFrame(Bytes{0x85, 0x0F, 0x03, 0x03, 0x02});

INSTANTIATE_TEST_SUITE_P(
    Cases, TransactOutcomeTest,
    ::testing::Values(
        OutcomeCase{"Reply", {{5, kVersionReply}}, kVersionPayload, {}, 1},
        // The late answer to an earlier request comes first: skipped, and the window goes on.
        OutcomeCase{"LateReplyToAnotherRequestSkipped",
                    {{5, kConfigReply}, {60, kVersionReply}},
                    kVersionPayload,
                    {},
                    1},
        OutcomeCase{"LateReplyInTheSameBurstSkipped",
                    {{5, Concat({kConfigReply, kVersionReply})}},
                    kVersionPayload,
                    {},
                    1},
        OutcomeCase{"OnlyOtherRepliesCome",
                    {{5, kConfigReply}, {210, kConfigReply}, {420, kConfigReply}},
                    {},
                    {Failure::kWrongReply, 0x85, {}},
                    3},
        OutcomeCase{"Refused", {{5, EncodeFrame(Bytes{0x7F})}}, {}, {Failure::kRefused, 0, {}}, 1},
        OutcomeCase{"Silent", {}, {}, {Failure::kNoReply, 0, {}}, 3},
        // Twelve bytes of a frame with a wrong checksum: the fault says how many came.
        OutcomeCase{"Garbled",
                    {{5, Concat({kStxByte, Text("1081010396"), kEtxByte})}},
                    {},
                    {Failure::kGarbled, 0, {}, 12},
                    3},
        // Bytes of every window count, also when a later window stays silent.
        OutcomeCase{"GarbledThenSilent",
                    {{5, Concat({kStxByte, Text("1081010396"), kEtxByte})}, {210, Text("81")}},
                    {},
                    {Failure::kGarbled, 0, {}, 14},
                    3}),
    [](const auto& test) { return test.param.name; });

TEST_F(ExchangeFixture, FirstLookTakesAReplyAlreadyQueued) {
  line_->DeliverAfter(0, kVersionReply);
  EXPECT_EQ(ReceiveFrame(port_).value(), kVersionPayload);
  EXPECT_EQ(line_->wait_calls(), 0);
}

TEST_F(ExchangeFixture, BytesReadAfterTheFrameAreDroppedQueuedOnesStay) {
  const Bytes other = EncodeFrame(Bytes{0x83, 0x07});
  // Read together with the first reply: dropped with its window.
  line_->DeliverAfter(0, Concat({kVersionReply, other}));
  EXPECT_EQ(ReceiveFrame(port_).value(), kVersionPayload);
  EXPECT_EQ(ReceiveFrame(port_).failure(), Failure::kNoReply);

  // Still queued when the first reply was taken: found by the next window.
  line_->DeliverAfter(0, kVersionReply);
  line_->DeliverAfter(1, other);
  EXPECT_EQ(ReceiveFrame(port_).value(), kVersionPayload);
  EXPECT_EQ(line_->queued() + line_->pending(), other.size());
  EXPECT_EQ(ReceiveFrame(port_).value(), (Bytes{0x83, 0x07}));
}

// A window ends at once on a frame with an empty payload, and says what came when none did.
TEST_F(ExchangeFixture, ReceiveFrameTellsAnEmptyPayloadFromNone) {
  line_->DeliverAfter(0, kEmptyReply);
  const Outcome<Bytes> empty = ReceiveFrame(port_);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  line_->DeliverAfter(0, Concat({kStxByte, Text("1081010396"), kEtxByte}));
  EXPECT_EQ(ReceiveFrame(port_).fault(), (LinkFault{Failure::kGarbled, 0, {}, 12}));
}

struct OverflowCase {
  std::string name;
  std::size_t noise_bytes;  // before the reply, in the same arrival
  int expected_length;      // 0: none accepted
};

class WindowOverflowTest : public ::testing::TestWithParam<OverflowCase> {};

TEST_P(WindowOverflowTest, AFullWindowDropsTheFrameAcrossItsEnd) {
  auto line = std::make_shared<FakeSerialLine>();
  SerialPort port(MakeFakeSerialBackend(line));
  ASSERT_TRUE(port.Open(1));
  line->DeliverAfter(0, Concat({Bytes(GetParam().noise_bytes, 'n'), kVersionReply}));
  const Outcome<Bytes> reply = ReceiveFrame(port);
  EXPECT_EQ(reply ? static_cast<int>(reply->size()) : 0, GetParam().expected_length);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowOverflowTest,
    ::testing::Values(OverflowCase{"FrameEndsAtTheLastByte", kWindowBufferSize - 12, 3},
                      OverflowCase{"FrameAcrossTheEnd", kWindowBufferSize - 5, 0},
                      OverflowCase{"FrameStartsInTheNextWindowFill", kWindowBufferSize, 3},
                      OverflowCase{"ManyFills", 3 * kWindowBufferSize + 17, 3}),
    [](const auto& test) { return test.param.name; });

TEST(ReplyBuffer, TheLargestFrameAWindowHoldsIsTheLargestReply) {
  auto line = std::make_shared<FakeSerialLine>();
  SerialPort port(MakeFakeSerialBackend(line));
  ASSERT_TRUE(port.Open(1));

  // The largest frame a window holds (4000 bytes: a payload of 1997), rejected (bad checksum)
  // in one window and accepted in the next; a payload of 1998 makes a frame of 4002 bytes, which
  // overflows the window and is dropped.
  const Bytes payload(kWindowBufferSize / 2 - 3, 0x3C);
  Bytes bad = EncodeFrame(payload);
  ASSERT_EQ(bad.size(), static_cast<std::size_t>(kWindowBufferSize));
  bad[bad.size() - 2] = '0';
  line->DeliverAfter(0, bad);
  EXPECT_EQ(ReceiveFrame(port).failure(), Failure::kGarbled);
  line->DeliverAfter(0, EncodeFrame(payload));
  EXPECT_EQ(ReceiveFrame(port).value(), payload);
  line->DeliverAfter(0, EncodeFrame(Bytes(kReplyBufferSize - 2, 0x3C)));
  EXPECT_EQ(ReceiveFrame(port).failure(), Failure::kGarbled);
}

TEST(SendFrame, WritesOneFrameWithinTheFrameBuffer) {
  auto line = std::make_shared<FakeSerialLine>();
  SerialPort port(MakeFakeSerialBackend(line));
  ASSERT_TRUE(port.Open(1));
  const Bytes payload(kMaxRequestPayload + 1, 0x11);

  const std::span<const std::uint8_t> bytes(payload);
  EXPECT_EQ(SendFrame(port, bytes.first(kMaxRequestPayload)).value(), kFrameBufferSize);
  EXPECT_EQ(SendFrame(port, bytes).error(), SendProblem::kTooLong);
  EXPECT_EQ(SendFrame(port, {}).value(), 6);
  ASSERT_EQ(line->writes().size(), 2U);
  EXPECT_EQ(line->writes()[1], kEmptyReply);
  port.Close();
  EXPECT_EQ(SendFrame(port, bytes.first(1)).error(), SendProblem::kNotWritten);
}

}  // namespace
}  // namespace tarvel
