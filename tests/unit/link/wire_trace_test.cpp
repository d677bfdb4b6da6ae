#include "link/wire_trace.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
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

class WireTraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(port_.Open(1), 1);
    port_.SetObserver(&trace_);
  }

  std::vector<std::string> Exchange(std::uint8_t request) {
    std::array<std::uint8_t, kReplyBufferSize> reply{};
    Transact(port_, &request, 1, reply.data());
    return lines_;
  }

  std::shared_ptr<FakeSerialLine> line_ = std::make_shared<FakeSerialLine>(5000);
  SerialPort port_{MakeFakeSerialBackend(line_)};
  std::vector<std::string> lines_;
  WireTrace trace_{5000, [this](const std::string& line) { lines_.push_back(line); }};
};

TEST_F(WireTraceTest, ShowsRetriesSilentWindowsAndSplitReplies) {
  const Bytes reply = EncodeFrame(Bytes{0x81, 0x01, 0x03});
  // The first send goes unanswered; the reply to the second arrives in two reads.
  line_->DeliverAt(5000 + 201 + 7, Bytes(reply.begin(), reply.begin() + 5));
  line_->DeliverAt(5000 + 201 + 12, Bytes(reply.begin() + 5, reply.end()));
  EXPECT_EQ(Exchange(0x01), (std::vector<std::string>{
                                "       0 ms  tx     8  02 31 30 30 31 31 31 03  (try 1 of 3)",
                                "     201 ms  --  no reply in 201 ms (try 1 of 3)",
                                "     201 ms  tx     8  02 31 30 30 31 31 31 03  (try 2 of 3)",
                                "     208 ms  rx     5  02 31 30 38 31",
                                "     213 ms  rx     7  30 31 30 33 39 35 03",
                                "     213 ms  ok  reply of 3 bytes after 12 ms",
                            }));
}

TEST_F(WireTraceTest, ShowsRejectedBytesAndEmptyRepliesAsNoReply) {
  // A frame with a bad checksum, then a frame with no payload, then silence.
  line_->DeliverAfter(3, Concat({kStxByte, Text("108100"), kEtxByte}));
  line_->DeliverAfter(210, Concat({kStxByte, Text("1010"), kEtxByte}));
  const std::vector<std::string> lines = Exchange(0x01);
  ASSERT_EQ(lines.size(), 8U);
  EXPECT_EQ(lines[1], "       3 ms  rx     8  02 31 30 38 31 30 30 03");
  EXPECT_EQ(lines[2], "     201 ms  --  no reply in 201 ms (try 1 of 3)");
  EXPECT_EQ(lines[4], "     210 ms  rx     6  02 31 30 31 30 03");
  EXPECT_EQ(lines[5], "     210 ms  --  empty reply after 9 ms, taken as none (try 2 of 3)");
  EXPECT_EQ(lines[7], "     411 ms  --  no reply in 201 ms (try 3 of 3)");
}

TEST_F(WireTraceTest, NamesWritesThatFellShort) {
  line_->Vanish();
  const std::vector<std::string> lines = Exchange(0x03);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0],
            "       0 ms  tx     8  02 31 30 30 33 31 33 03  (try 1 of 3), only 0 bytes written");
}

TEST(HexBytesTest, FormatsUpperCaseSpaced) {
  EXPECT_EQ(HexBytes(Bytes{}), "");
  EXPECT_EQ(HexBytes(Bytes{0x00, 0xAB, 0x0F}), "00 AB 0F");
}

}  // namespace
}  // namespace tarvel
