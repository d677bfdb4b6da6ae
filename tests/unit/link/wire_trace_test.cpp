/*
 * Checks, line by line, the text a WireTrace gives for serial exchanges. In the fixture tests,
 * Transact runs on a port over a scripted fake line; the trace, attached as the port's observer,
 * hands each finished line to a callback that appends it to a vector. The remaining trace tests
 * call the trace's event methods directly, with no port. Replies must be scheduled before the
 * exchange starts, since the fake clock moves while Transact waits.
 */
#include "link/wire_trace.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bytes.h"
#include "fake_serial_line.h"
#include "link/frame_codec.h"
#include "link/transact.h"

namespace tarvel {
namespace {

using testing::Bytes;
using testing::Concat;
using testing::FakeSerialLine;
using testing::kEtxByte;
using testing::kStxByte;
using testing::MakeFakeSerialBackend;
using testing::Text;

// Names that show which payload reached which function.
std::string Named(const char* side, std::span<const std::uint8_t> payload) {
  // An empty payload leaves the space after the side name, so a traced empty reply has three
  // spaces before its raw bytes.
  return std::string(side) + " " + HexBytes(payload);
}
const WireTrace::Naming kNaming{
    [](std::span<const std::uint8_t> payload) { return Named("request", payload); },
    [](std::span<const std::uint8_t> payload) { return Named("reply", payload); }};

class WireTraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(port_.Open(1));
    port_.SetObserver(&trace_);
  }

  // Transact's result is dropped because failed exchanges are traced too. The returned copy holds
  // every line since the fixture was built, not just this exchange's.
  std::vector<std::string> Exchange(std::uint8_t request) {
    Transact(port_, std::span<const std::uint8_t>(&request, 1));
    return lines_;
  }

  // Declared before port_, whose initializer uses it. The clock starts at 5000, the same origin
  // trace_ gets, so traced times count from 0.
  std::shared_ptr<FakeSerialLine> line_ = std::make_shared<FakeSerialLine>(5000);
  SerialPort port_{MakeFakeSerialBackend(line_)};
  std::vector<std::string> lines_;
  WireTrace trace_{5000, WireTrace::RawBytes::kAll, kNaming,
                   [this](const std::string& line) { lines_.push_back(line); }};
};

TEST_F(WireTraceTest, ShowsRetriesSilentWindowsAndSplitReplies) {
  const Bytes reply = EncodeFrame(Bytes{0x81, 0x01, 0x03});
  // The first send goes unanswered; the reply to the second arrives in two reads.
  line_->DeliverAt(5000 + 201 + 7, Bytes(reply.begin(), reply.begin() + 5));
  // The pieces come at 208 and 213 ms, yet one rx line is expected, stamped with the time the
  // frame became complete.
  line_->DeliverAt(5000 + 201 + 12, Bytes(reply.begin() + 5, reply.end()));
  EXPECT_EQ(Exchange(0x01),
            (std::vector<std::string>{
                "       0 ms  tx  request 01 (try 1 of 3)  02 31 30 30 31 31 31 03",
                "     201 ms  --  no reply in 201 ms (try 1 of 3)",
                "     201 ms  tx  request 01 (try 2 of 3)  02 31 30 30 31 31 31 03",
                "     213 ms  rx  reply 81 01 03  02 31 30 38 31 30 31 30 33 39 35 03",
            }));
}

TEST_F(WireTraceTest, ShowsRejectedBytesAndEmptyRepliesAsNoReply) {
  // A frame with a bad checksum, then a frame with no payload, then silence.
  line_->DeliverAfter(3, Concat({kStxByte, Text("108100"), kEtxByte}));
  // This is 9 ms into the second window, opened at 201. The empty payload ends that window at
  // once, so the third send leaves at 210 and its silent window closes at 210 + 201 = 411.
  line_->DeliverAfter(210, Concat({kStxByte, Text("1010"), kEtxByte}));
  const std::vector<std::string> lines = Exchange(0x01);
  ASSERT_EQ(lines.size(), 8U);
  // The bytes came at 3 ms but are reported when the window closes, as a valid frame could still
  // have followed.
  EXPECT_EQ(lines[1], "     201 ms  rx  8 bytes without a valid frame  02 31 30 38 31 30 30 03");
  EXPECT_EQ(lines[2], "     201 ms  --  no reply in 201 ms (try 1 of 3)");
  EXPECT_EQ(lines[4], "     210 ms  rx  reply   02 31 30 31 30 03");
  EXPECT_EQ(lines[5], "     210 ms  --  empty reply after 9 ms, taken as none (try 2 of 3)");
  EXPECT_EQ(lines[7], "     411 ms  --  no reply in 201 ms (try 3 of 3)");
}

TEST_F(WireTraceTest, NamesWritesThatFellShort) {
  line_->Vanish();
  const std::vector<std::string> lines = Exchange(0x03);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(
      lines[0],
      "       0 ms  tx  request 03 (try 1 of 3), only 0 of 8 bytes written  02 31 30 30 33 31 "
      "33 03");
}

TEST(WireTraceFrames, LongFramesAreShortenedUnlessEveryByteIsAsked) {
  Bytes block{0x12, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00};
  block.resize(7 + 512, 0x5A);
  const Bytes frame = EncodeFrame(block);
  // A frame takes two characters per payload byte plus six for start, address, checksum and end: 2
  // * 519 + 6 = 1044.
  ASSERT_EQ(frame.size(), 1044U);
  const Bytes version = EncodeFrame(Bytes{0x01});
  for (const WireTrace::RawBytes raw :
       {WireTrace::RawBytes::kNone, WireTrace::RawBytes::kShortened, WireTrace::RawBytes::kAll}) {
    std::vector<std::string> lines;
    WireTrace trace(0, raw, kNaming, [&lines](const std::string& line) { lines.push_back(line); });
    trace.OnSend(0, 1, 3, frame, static_cast<int>(frame.size()));
    trace.OnSend(0, 1, 3, version, static_cast<int>(version.size()));
    ASSERT_EQ(lines.size(), 2U);
    // The first closing parenthesis ends the try count, so the rest is just the raw-byte part,
    // even when that ends in a byte count of its own.
    const std::string block_bytes = lines[0].substr(lines[0].find(")") + 1);
    const std::string version_bytes = lines[1].substr(lines[1].find(")") + 1);
    switch (raw) {
      case WireTrace::RawBytes::kNone:
        EXPECT_EQ(block_bytes, "");
        EXPECT_EQ(version_bytes, "");
        break;
      case WireTrace::RawBytes::kShortened:
        EXPECT_EQ(block_bytes,
                  "  02 31 30 31 32 30 30 30 30 30 30 30 30 30 32 30 ... (1044 bytes)");
        EXPECT_EQ(version_bytes, "  02 31 30 30 31 31 31 03") << "a short frame stays whole";
        break;
      case WireTrace::RawBytes::kAll:
        EXPECT_EQ(block_bytes, "  " + HexBytes(frame));
        break;
    }
  }
}

TEST(WireTraceFrames, AFrameAfterNoiseIsStillRecognised) {
  std::vector<std::string> lines;
  WireTrace trace(0, WireTrace::RawBytes::kNone, kNaming,
                  [&lines](const std::string& line) { lines.push_back(line); });
  const Bytes request = EncodeFrame(Bytes{0x05});
  trace.OnSend(0, 1, 3, request, static_cast<int>(request.size()));
  trace.OnReceive(4, Concat({Text("xy"), EncodeFrame(Bytes{0x85, 0x00})}));
  // The 2 matches the payload size of 85 00; no "no reply" line may follow.
  trace.OnWindowEnd(4, 4, 2);
  EXPECT_EQ(lines, (std::vector<std::string>{"       0 ms  tx  request 05 (try 1 of 3)",
                                             "       4 ms  rx  reply 85 00"}));
}

TEST(HexBytesTest, FormatsUpperCaseSpaced) {
  EXPECT_EQ(HexBytes(Bytes{}), "");
  EXPECT_EQ(HexBytes(Bytes{0x00, 0xAB, 0x0F}), "00 AB 0F");
}

}  // namespace
}  // namespace tarvel
