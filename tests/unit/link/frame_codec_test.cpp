/*
 * Pins both directions of the serial frame format: EncodeFrame against literal wire bytes, and
 * FrameCollector fed one byte at a time. A frame is STX, then hexadecimal text for the address
 * 0x10, the payload and a checksum, then ETX. The checksum is the low byte of the sum of address
 * and payload, so 81 01 03 gives 0x10 + 0x81 + 0x01 + 0x03 = 0x95. Accepted runs a whole stream
 * through one collector, so cases can show what a bad frame does to the next one.
 */
#include "link/frame_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bytes.h"

namespace tarvel {
namespace {

using testing::Bytes;
using testing::Concat;
using testing::kEtxByte;
using testing::kStxByte;
using testing::Text;

struct EncodeCase {
  std::string name;
  Bytes payload;
  bool lower_case;
  Bytes frame;
};

class EncodeFrameTest : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeFrameTest, ProducesTheWireBytes) {
  EXPECT_EQ(EncodeFrame(GetParam().payload, GetParam().lower_case), GetParam().frame);
}

// The letter case applies to payload and checksum digits alike: AB FE and the address sum to
// 0x1B9, sent as B9 or b9. In ChecksumWraps 0x10 + 0xFF + 0xFF = 0x20E leaves 0E.
INSTANTIATE_TEST_SUITE_P(
    Cases, EncodeFrameTest,
    ::testing::Values(
        EncodeCase{
            "VersionRequest", {0x01}, false, {0x02, 0x31, 0x30, 0x30, 0x31, 0x31, 0x31, 0x03}},
        EncodeCase{"VersionReply",
                   {0x81, 0x01, 0x03},
                   false,
                   {0x02, 0x31, 0x30, 0x38, 0x31, 0x30, 0x31, 0x30, 0x33, 0x39, 0x35, 0x03}},
        EncodeCase{"EmptyPayload", {}, false, Concat({kStxByte, Text("1010"), kEtxByte})},
        EncodeCase{"LettersUpperCase",
                   {0xAB, 0xFE},
                   false,
                   Concat({kStxByte, Text("10ABFEB9"), kEtxByte})},
        EncodeCase{
            "LettersLowerCase", {0xAB, 0xFE}, true, Concat({kStxByte, Text("10abfeb9"), kEtxByte})},
        // The checksum keeps only the low 8 bits of the sum.
        EncodeCase{
            "ChecksumWraps", {0xFF, 0xFF}, false, Concat({kStxByte, Text("10FFFF0E"), kEtxByte})}),
    [](const auto& test) { return test.param.name; });

TEST(EncodeFrame, LargestRequestFitsTheFrameBuffer) {
  const Bytes payload(kMaxRequestPayload, 0x5A);
  // Equality is required, not just fitting, so changing one of the two constants without the other
  // fails here.
  EXPECT_EQ(static_cast<int>(EncodeFrame(payload).size()), kFrameBufferSize);
  EXPECT_EQ(FrameLength(kMaxRequestPayload), kFrameBufferSize);
}

// Feeds a byte stream to one collector and lists the payloads it accepted, in order.
std::vector<Bytes> Accepted(const Bytes& stream) {
  FrameCollector collector;
  std::vector<Bytes> payloads;
  for (const std::uint8_t byte : stream) {
    if (collector.Push(byte)) {
      // Copies the payload out at once, since the same collector goes on to take the rest of the
      // stream.
      payloads.emplace_back(collector.payload().begin(), collector.payload().end());
    }
  }
  return payloads;
}

struct CollectCase {
  std::string name;
  Bytes stream;
  std::vector<Bytes> accepted;
};

class FrameCollectorTest : public ::testing::TestWithParam<CollectCase> {};

TEST_P(FrameCollectorTest, AcceptsExactlyTheValidFrames) {
  EXPECT_EQ(Accepted(GetParam().stream), GetParam().accepted);
}

// Built with EncodeFrame, so the collector cases depend on the encoder; its VersionReply case
// checks these same bytes against literals.
const Bytes kVersionReply = EncodeFrame(Bytes{0x81, 0x01, 0x03});
const Bytes kVersionPayload{0x81, 0x01, 0x03};

// WrongAddressRejected carries a matching checksum, 0x11 + 0x81 = 0x92, so the address alone
// causes the refusal. SingleDecodedByteRejected fails because address and checksum need two bytes.
// In ColonCountsAsThree "1:" is 1 * 16 + 3 = 0x13, the sum of 0x10 and 0x03; in GCountsAsSixteen
// "0G" is 0 * 16 + 16 = 0x10, the address.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrameCollectorTest,
    ::testing::Values(
        CollectCase{"ValidFrame", kVersionReply, {kVersionPayload}},
        CollectCase{"LowerCaseDigits", EncodeFrame(Bytes{0xAB, 0xCD}, true), {{0xAB, 0xCD}}},
        CollectCase{"NoiseWithStrayEtxBeforeFrame",
                    Concat({Text("xx"), kEtxByte, Text("1010"), kEtxByte, kVersionReply}),
                    {kVersionPayload}},
        CollectCase{
            "SecondStxRestarts", Concat({kStxByte, Text("10"), kVersionReply}), {kVersionPayload}},
        CollectCase{"BadChecksumThenGoodFrame",
                    Concat({kStxByte, Text("10810103FF"), kEtxByte, kVersionReply}),
                    {kVersionPayload}},
        CollectCase{"WrongAddressRejected", Concat({kStxByte, Text("118192"), kEtxByte}), {}},
        CollectCase{"StxEtxRejected", Concat({kStxByte, kEtxByte}), {}},
        CollectCase{"SingleDecodedByteRejected", Concat({kStxByte, Text("10"), kEtxByte}), {}},
        CollectCase{"EmptyPayloadAccepted", Concat({kStxByte, Text("1010"), kEtxByte}), {Bytes{}}},
        // Without an STX nothing is collected, whatever follows.
        CollectCase{"NoStx",
                    Text("1010\x03"
                         "108103\x03"),
                    {}},
        // A rejected text stays: the next ETX decodes the longer text. "10" + ETX is too short,
        // then "10" more makes "1010", a valid empty frame.
        CollectCase{"RejectedTextKeepsCollecting",
                    Concat({kStxByte, Text("10"), kEtxByte, Text("10"), kEtxByte}),
                    {Bytes{}}},
        CollectCase{"OddTextRejected", Concat({kStxByte, Text("10011"), kEtxByte}), {}},
        // An odd text is not decoded at all, and the frame after it is still found.
        CollectCase{"OddTextThenValidFrame",
                    Concat({kStxByte, Text("1001111"), kEtxByte, kVersionReply}),
                    {kVersionPayload}},
        // Characters outside the hexadecimal digits have values too: ':' is 3, 'G' is 16.
        CollectCase{"ColonCountsAsThree", Concat({kStxByte, Text("10031:"), kEtxByte}), {{0x03}}},
        CollectCase{"GCountsAsSixteen", Concat({kStxByte, Text("0G10"), kEtxByte}), {Bytes{}}},
        CollectCase{"AfterAcceptWaitsForStx",
                    Concat({kVersionReply, Text("1010"), kEtxByte, kVersionReply}),
                    {kVersionPayload, kVersionPayload}}),
    [](const auto& test) { return test.param.name; });

Bytes FrameWithText(const Bytes& text) {
  return Concat({kStxByte, text, kEtxByte});
}

TEST(FrameCollector, LargestTextIsAccepted) {
  // 4000 characters: address, 1998 payload bytes, checksum.
  const Bytes payload(kReplyBufferSize - 2, 0x7E);
  const Bytes frame = EncodeFrame(payload);
  // The two extra bytes are STX and ETX, which do not count towards the text limit.
  ASSERT_EQ(frame.size(), static_cast<std::size_t>(kTextBufferSize + 2));
  EXPECT_EQ(Accepted(frame), std::vector<Bytes>{payload});
}

TEST(FrameCollector, TextBeyondItsBufferDropsTheFrame) {
  const Bytes payload(kReplyBufferSize - 2, 0x7E);
  Bytes frame = EncodeFrame(payload);
  // Two characters more than the text holds: the frame is dropped and its ETX falls outside.
  frame.insert(frame.begin() + 1, '0');
  // Inserting at begin() + 1 keeps STX in front, so the digits count as text. begin() is taken
  // afresh because the first insert may have moved the storage.
  frame.insert(frame.begin() + 1, '0');
  EXPECT_TRUE(Accepted(frame).empty());
  // The next STX starts over.
  EXPECT_EQ(Accepted(Concat({frame, kVersionReply})), std::vector<Bytes>{kVersionPayload});
}

// A rejected frame must leave the last accepted payload readable; Reset clears it together with
// the collecting state.
TEST(FrameCollector, PayloadSurvivesLaterRejectedFrames) {
  FrameCollector collector;
  for (const std::uint8_t byte : kVersionReply) {
    collector.Push(byte);
  }
  // The text has an even length, so it is decoded, then refused: its address is 0x11 and its
  // checksum does not match either.
  for (const std::uint8_t byte : FrameWithText(Text("1199999999"))) {
    EXPECT_FALSE(collector.Push(byte));
  }
  EXPECT_EQ(Bytes(collector.payload().begin(), collector.payload().end()), kVersionPayload);
  collector.Reset();
  EXPECT_TRUE(collector.payload().empty());
  EXPECT_FALSE(collector.collecting());
}

}  // namespace
}  // namespace tarvel
