/*
 * Checks the repeater's commands byte by byte against a scripted device, with no hardware. Each
 * test builds a ScriptedRepeater that gives one fixed reply or stays silent, runs a command on its
 * port, and then looks at the outcome and, where it matters, at the recorded requests. The
 * parameterized suites cover requests, acknowledgements and decoding; plain tests cover labels,
 * refused block sizes and the configuration codec. A reply code is the request code with its top
 * bit set, 0x05 being answered by 0x85, and numbers longer than a byte travel high byte first.
 */
#include "device/commands.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "device/repeater_config.h"
#include "scripted_repeater.h"

namespace tarvel {
namespace {

using testing::AlwaysReply;
using testing::Payload;
using testing::ScriptedRepeater;
using testing::Silent;

// Zero times gives an empty payload. Used to write out a slot or a counter once and repeat it for
// the others.
Payload Repeat(const Payload& part, int times) {
  Payload all;
  for (int i = 0; i < times; ++i) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

// Joins the parts in the order given, so a frame can be written as code, body and closing byte.
Payload Concat(std::initializer_list<Payload> parts) {
  Payload all;
  for (const Payload& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

// --- Request payloads -------------------------------------------------------------------------

struct RequestCase {
  // Becomes part of the GoogleTest name, so it must be unique within its suite and made of letters
  // and digits.
  std::string name;
  // The commands return different Outcome types, so each case reduces its own to ok() and one
  // table can hold them all.
  std::function<bool(SerialPort&)> command;
  Payload expected_request;
  // Must be a complete reply, not just the right code: the counters need 48 bytes after it and the
  // configuration 25, or the command fails.
  Payload ack;
};

// Takes plain integers, not bools, so that a case can pass values such as 2 or -1 and show how
// they are encoded.
RepeaterConfig WithFlags(std::int32_t can0, std::int32_t can1) {
  RepeaterConfig config = DefaultConfig();
  config.listen_can0 = can0;
  config.listen_can1 = can1;
  return config;
}

class RequestTest : public ::testing::TestWithParam<RequestCase> {};

TEST_P(RequestTest, SendsItsPayloadAndAcceptsItsReplyCode) {
  const RequestCase& c = GetParam();
  ScriptedRepeater repeater(AlwaysReply(c.ack));
  EXPECT_TRUE(c.command(repeater.port()));
  // Fatal on a mismatch, because the next line indexes the first request. A count of one also
  // shows that an accepted reply causes no repeat.
  ASSERT_EQ(repeater.requests().size(), 1U);
  EXPECT_EQ(repeater.requests()[0], c.expected_request);
}

// Prescaler, seg_a, seg_b and seg_c of the default timing in wire order, each as the code that is
// sent, which is one less than the value it stands for.
const Payload kDefaultSlotCodes{0x0F, 0x03, 0x03, 0x02};
// Kept at namespace scope so that a lambda without captures can use it.
const Payload kBlock3{0xA0, 0xB1, 0xC2};

// A configuration request is 26 bytes: the code, four codes for each of six slots, and a flags
// byte with bit 0 for CAN0 and bit 1 for CAN1, so both listening gives 0x03. BeginUpdate sends a
// four-byte length and a two-byte number: 13,597 is 0x351D and travels as 00 00 35 1D. A block
// request carries a four-byte offset, a two-byte length and the data, so 13,312 and 512 become 00
// 00 34 00 and 02 00. EndUpdate accepts a reply with a byte to spare.
INSTANTIATE_TEST_SUITE_P(
    Commands, RequestTest,
    ::testing::Values(
        RequestCase{"ReadFirmwareVersion",
                    [](SerialPort& port) { return ReadFirmwareVersion(port).ok(); },
                    {0x01},
                    {0x81, 0x01, 0x03}},
        RequestCase{"ReadStatusCounters",
                    [](SerialPort& port) { return ReadStatusCounters(port).ok(); },
                    {0x03},
                    Concat({{0x83}, Payload(48, 0)})},
        RequestCase{"ReadConfig",
                    [](SerialPort& port) { return ReadConfig(port).ok(); },
                    {0x05},
                    Concat({{0x85}, Payload(25, 0)})},
        RequestCase{"WriteConfigDefault",
                    [](SerialPort& port) { return WriteConfig(port, DefaultConfig()).ok(); },
                    Concat({{0x06}, Repeat(kDefaultSlotCodes, 6), {0x00}}),
                    {0x86}},
        RequestCase{"WriteConfigListenCan0",
                    [](SerialPort& port) { return WriteConfig(port, WithFlags(1, 0)).ok(); },
                    Concat({{0x06}, Repeat(kDefaultSlotCodes, 6), {0x01}}),
                    {0x86}},
        RequestCase{"WriteConfigListenCan1",
                    [](SerialPort& port) { return WriteConfig(port, WithFlags(0, 1)).ok(); },
                    Concat({{0x06}, Repeat(kDefaultSlotCodes, 6), {0x02}}),
                    {0x86}},
        RequestCase{"WriteConfigListenBoth",
                    [](SerialPort& port) { return WriteConfig(port, WithFlags(1, 1)).ok(); },
                    Concat({{0x06}, Repeat(kDefaultSlotCodes, 6), {0x03}}),
                    {0x86}},
        // A flag counts only when it is exactly 1.
        RequestCase{"WriteConfigFlagsOtherThanOne",
                    [](SerialPort& port) { return WriteConfig(port, WithFlags(2, -1)).ok(); },
                    Concat({{0x06}, Repeat(kDefaultSlotCodes, 6), {0x00}}),
                    {0x86}},
        RequestCase{"WriteConfigSlotsInOrderLowBytes",
                    [](SerialPort& port) {
                      // The listen flags keep their defaults, and the closing 0x00 in the expected
                      // request shows that neither of these is 1.
                      RepeaterConfig config;
                      for (int s = 0; s < kSlotCount; ++s) {
                        BitTiming& slot = config.slots[static_cast<std::size_t>(s)];
                        slot.bit_rate_kbps = 999;  // rates and sample points do not travel
                        slot.sample_point_pct = 99;
                        // Too big for a byte on purpose: slot 5 holds 0x105 and sends 0x05. In the
                        // other three fields the high digit marks the field and the low digit the
                        // slot, so a swapped field or slot shows up in the bytes.
                        slot.prescaler = 0x100 + s;
                        slot.seg_a = 0x10 + s;
                        slot.seg_b = 0x20 + s;
                        slot.seg_c = 0x30 + s;
                      }
                      return WriteConfig(port, config).ok();
                    },
                    {0x06, 0x00, 0x10, 0x20, 0x30, 0x01, 0x11, 0x21, 0x31, 0x02, 0x12, 0x22, 0x32,
                     0x03, 0x13, 0x23, 0x33, 0x04, 0x14, 0x24, 0x34, 0x05, 0x15, 0x25, 0x35, 0x00},
                    {0x86}},
        RequestCase{"BeginUpdateCarriedImageLength",
                    [](SerialPort& port) { return BeginUpdate(port, 13'597, 0xA30E).ok(); },
                    {0x11, 0x00, 0x00, 0x35, 0x1D, 0xA3, 0x0E},
                    {0x91}},
        RequestCase{"BeginUpdateLengthBigEndian",
                    [](SerialPort& port) { return BeginUpdate(port, 0x01020304, 0x0506).ok(); },
                    {0x11, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06},
                    {0x91}},
        RequestCase{
            "WriteUpdateBlock",
            [](SerialPort& port) { return WriteUpdateBlock(port, 0x12345678, kBlock3).ok(); },
            {0x12, 0x12, 0x34, 0x56, 0x78, 0x00, 0x03, 0xA0, 0xB1, 0xC2},
            {0x92}},
        RequestCase{"WriteUpdateBlockFull",
                    [](SerialPort& port) {
                      // The largest block allowed; the refusal test below starts one byte above
                      // it.
                      const Payload block(512, 0x5A);
                      return WriteUpdateBlock(port, 13'312, block).ok();
                    },
                    Concat({{0x12, 0x00, 0x00, 0x34, 0x00, 0x02, 0x00}, Payload(512, 0x5A)}),
                    {0x92}},
        RequestCase{"EndUpdate",
                    [](SerialPort& port) { return EndUpdate(port).ok(); },
                    {0x13},
                    {0x93, 0xEE}}),
    [](const auto& param_info) { return param_info.param.name; });

TEST(WriteUpdateBlock, RefusesBlocksOutsideOneTo512BytesWithoutSending) {
  // This repeater would acknowledge any block, so a failure here can only come from the size check
  // and not from a missing reply.
  ScriptedRepeater repeater(AlwaysReply({0x92}));
  EXPECT_FALSE(WriteUpdateBlock(repeater.port(), 0, {}).ok());
  const Payload too_long(513, 0);
  EXPECT_FALSE(WriteUpdateBlock(repeater.port(), 0, too_long).ok());
  // Refusing before sending matters: a request that had already gone out could reach the device
  // even though the caller is told it failed.
  EXPECT_TRUE(repeater.requests().empty());
}

// --- Acknowledgements -------------------------------------------------------------------------

struct AckCase {
  std::string name;
  std::function<bool(SerialPort&)> command;
  Payload reply;  // empty: silent
  // Also decides how many requests are expected: one when the command succeeds, three when it
  // fails.
  bool succeeds;
};

class AckTest : public ::testing::TestWithParam<AckCase> {};

TEST_P(AckTest, SucceedsOnlyOnItsReplyCode) {
  const AckCase& c = GetParam();
  // An empty payload selects Silent, so that no reply at all is tested and not a reply of zero
  // bytes.
  ScriptedRepeater repeater(c.reply.empty() ? Silent() : AlwaysReply(c.reply));
  EXPECT_EQ(c.command(repeater.port()), c.succeeds);
  // A reply with another code answers some earlier request: like silence, it earns two more
  // tries. An acknowledged request goes out once.
  EXPECT_EQ(repeater.requests().size(), c.succeeds ? 1U : 3U);
}

// The four wrappers below give every command the same signature for the table. Their arguments are
// arbitrary but valid, since only the reply is under test.
bool Write(SerialPort& port) {
  return WriteConfig(port, DefaultConfig()).ok();
}
bool Begin(SerialPort& port) {
  return BeginUpdate(port, 1, 0).ok();
}
bool Block(SerialPort& port) {
  // One byte, because an empty block would be refused before sending and the request count would
  // then be 0, not 1 or 3.
  const Payload block{0x00};
  return WriteUpdateBlock(port, 0, block).ok();
}
bool End(SerialPort& port) {
  return EndUpdate(port).ok();
}

// Wrong codes are chosen close to the right one: the reply to a neighbouring request, such as 0x85
// for 0x86, or the request's own code echoed without the top bit, such as 0x06. Bytes after the
// right code do no harm.
INSTANTIATE_TEST_SUITE_P(Commands, AckTest,
                         ::testing::Values(AckCase{"WriteConfigAck", Write, {0x86}, true},
                                           AckCase{"WriteConfigExtraBytes", Write, {0x86, 1}, true},
                                           AckCase{"WriteConfigWrongCode", Write, {0x85}, false},
                                           AckCase{"WriteConfigBareCode", Write, {0x06}, false},
                                           AckCase{"WriteConfigSilent", Write, {}, false},
                                           AckCase{"BeginAck", Begin, {0x91}, true},
                                           AckCase{"BeginWrongCode", Begin, {0x92}, false},
                                           AckCase{"BeginSilent", Begin, {}, false},
                                           AckCase{"BlockAck", Block, {0x92}, true},
                                           AckCase{"BlockWrongCode", Block, {0x93}, false},
                                           AckCase{"BlockSilent", Block, {}, false},
                                           AckCase{"EndAck", End, {0x93}, true},
                                           AckCase{"EndWrongCode", End, {0x13}, false},
                                           AckCase{"EndSilent", End, {}, false}),
                         [](const auto& param_info) { return param_info.param.name; });

// --- Firmware version -------------------------------------------------------------------------

struct VersionCase {
  std::string name;
  Payload reply;  // empty: silent
  bool succeeds;
  // Not looked at when the read is expected to fail.
  FirmwareVersion expected;
};

class VersionTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionTest, DecodesItsReply) {
  const VersionCase& c = GetParam();
  ScriptedRepeater repeater(c.reply.empty() ? Silent() : AlwaysReply(c.reply));
  const Outcome<FirmwareVersion> version = ReadFirmwareVersion(repeater.port());
  // Stops the test if the outcome is not the expected one, so a value is compared only in cases
  // that should have one.
  ASSERT_EQ(version.ok(), c.succeeds);
  if (version) {
    EXPECT_EQ(*version, c.expected);
  }
}

// The two bytes after the code are the major and minor numbers and are read as unsigned, so 0xFF
// is 255 and not -1. One byte too few fails, while extra bytes are ignored.
INSTANTIATE_TEST_SUITE_P(
    Replies, VersionTest,
    ::testing::Values(VersionCase{"OneThree", {0x81, 0x01, 0x03}, true, {1, 3}},
                      VersionCase{"UnsignedBytes", {0x81, 0x00, 0xFF}, true, {0, 255}},
                      VersionCase{
                          "ExtraBytesIgnored", {0x81, 0x02, 0x07, 1, 2, 3, 4}, true, {2, 7}},
                      VersionCase{"CountersReplyCode", {0x83, 0x01, 0x03}, false, {}},
                      VersionCase{"ShortByOne", {0x81, 0x01}, false, {}},
                      VersionCase{"CodeOnly", {0x81}, false, {}},
                      VersionCase{"Silent", {}, false, {}}),
    [](const auto& param_info) { return param_info.param.name; });

// --- Status counters --------------------------------------------------------------------------

struct CountersCase {
  std::string name;
  // Empty stands for a repeater that does not answer.
  Payload reply;
  bool succeeds;
  std::vector<std::int32_t> expected;  // twelve, wire order
};

// Gives all counters the same four bytes, which makes a reply of 1 + 12 * 4 = 49 bytes.
Payload CountersReply(const Payload& one_counter) {
  return Concat({{0x83}, Repeat(one_counter, kCounterCount)});
}

class CountersTest : public ::testing::TestWithParam<CountersCase> {};

TEST_P(CountersTest, DecodesItsReply) {
  const CountersCase& c = GetParam();
  ScriptedRepeater repeater(c.reply.empty() ? Silent() : AlwaysReply(c.reply));
  const Outcome<StatusCounters> counters = ReadStatusCounters(repeater.port());
  ASSERT_EQ(counters.ok(), c.succeeds);
  if (!counters) {
    return;
  }
  for (int k = 0; k < kCounterCount; ++k) {
    // Indexing is unchecked, so a case that succeeds must list a value for each counter.
    EXPECT_EQ(counters->at(k), c.expected[static_cast<std::size_t>(k)]) << "counter " << k;
  }
}

// Gives each counter its own value, so that reading two of them in the wrong order cannot go
// unnoticed. Counter 2 is sent as 02 12 00 01.
Payload DistinctCounters() {
  Payload reply{0x83};
  for (std::uint8_t k = 0; k < kCounterCount; ++k) {
    reply.insert(reply.end(), {k, static_cast<std::uint8_t>(0x10 + k), 0x00, 0x01});
  }
  return reply;
}
std::vector<std::int32_t> DistinctCountersValues() {
  std::vector<std::int32_t> values;
  for (std::int32_t k = 0; k < kCounterCount; ++k) {
    // Builds the same numbers by shifting, apart from the code under test: counter 2 is
    // 0x02120001, or 34,734,081. The parts do not overlap, and with k at most 11 the result stays
    // positive.
    values.push_back((k << 24) | ((0x10 + k) << 16) | 0x0001);
  }
  return values;
}

// Counters are signed 32-bit numbers, so four 0xFF bytes read as -1 and a lone top bit as INT_MIN;
// 00 00 01 02 is 256 + 2 = 258. The failing cases separate two rules: VersionReplyCode has the
// full length but the wrong code, OneByteShort the right code but 48 bytes where 49 are needed.
INSTANTIATE_TEST_SUITE_P(
    Replies, CountersTest,
    ::testing::Values(CountersCase{"BigEndian", CountersReply({0x00, 0x00, 0x01, 0x02}), true,
                                   std::vector<std::int32_t>(12, 258)},
                      CountersCase{"AllOnesIsMinusOne", CountersReply({0xFF, 0xFF, 0xFF, 0xFF}),
                                   true, std::vector<std::int32_t>(12, -1)},
                      CountersCase{"TopBitIsNegative", CountersReply({0x80, 0x00, 0x00, 0x00}),
                                   true, std::vector<std::int32_t>(12, INT_MIN)},
                      CountersCase{"OrderCan0ThenCan1", DistinctCounters(), true,
                                   DistinctCountersValues()},
                      CountersCase{"ExtraBytesIgnored",
                                   Concat({CountersReply({0x00, 0x00, 0x00, 0x05}), {0xAA, 0xBB}}),
                                   true, std::vector<std::int32_t>(12, 5)},
                      CountersCase{"VersionReplyCode", Concat({{0x81}, Payload(48, 1)}), false, {}},
                      CountersCase{"OneByteShort", Concat({{0x83}, Payload(47, 1)}), false, {}},
                      CountersCase{"CodeOnly", {0x83}, false, {}},
                      CountersCase{"Silent", {}, false, {}}),
    [](const auto& param_info) { return param_info.param.name; });

// Labels run six to a channel, so index 6 begins CAN1 with the same list. An index just outside
// the range on either side gives an empty label.
TEST(StatusCounters, LabelsFollowTheWireOrder) {
  EXPECT_EQ(CounterLabel(0), "CAN0 TX count");
  EXPECT_EQ(CounterLabel(3), "CAN0 Bus-off count");
  EXPECT_EQ(CounterLabel(5), "CAN0 RX Warning count");
  EXPECT_EQ(CounterLabel(6), "CAN1 TX count");
  EXPECT_EQ(CounterLabel(10), "CAN1 TX Warning count");
  EXPECT_EQ(CounterLabel(11), "CAN1 RX Warning count");
  EXPECT_EQ(CounterLabel(12), "");
  EXPECT_EQ(CounterLabel(-1), "");
}

// --- Configuration ----------------------------------------------------------------------------

struct LoadCase {
  std::string name;
  Payload reply;
  bool succeeds;
  BitTiming slot0;  // after LoadConfig
  std::int32_t listen_can0;
  std::int32_t listen_can1;
};

// Only slot 0 varies; the other five carry the default codes, so LoadTest can expect the default
// timing from them in every successful case.
Payload ConfigReply(const Payload& slot0_codes, std::uint8_t flags) {
  return Concat({{0x85}, slot0_codes, Repeat(kDefaultSlotCodes, 5), {flags}});
}

class LoadTest : public ::testing::TestWithParam<LoadCase> {};

// LoadConfig is expected to fill in rates and sample points that the reply does not contain. Slots
// 1 to 5 are compared too, which would expose a slot read from the wrong offset.
TEST_P(LoadTest, TakesCodesAndFlagsAndRecomputesRates) {
  const LoadCase& c = GetParam();
  ScriptedRepeater repeater(c.reply.empty() ? Silent() : AlwaysReply(c.reply));
  const Outcome<RepeaterConfig> loaded = LoadConfig(repeater.port());
  ASSERT_EQ(loaded.ok(), c.succeeds);
  if (!loaded) {
    return;
  }
  const RepeaterConfig& config = *loaded;
  EXPECT_EQ(config.slots[0], c.slot0);
  for (int s = 1; s < kSlotCount; ++s) {
    EXPECT_EQ(config.slots[static_cast<std::size_t>(s)], DefaultSlotTiming()) << "slot " << s;
  }
  EXPECT_EQ(config.listen_can0, c.listen_can0);
  EXPECT_EQ(config.listen_can1, c.listen_can1);
}

// The expected rates fit 48,000 kHz divided by (prescaler + 1) and by the quanta of a bit, 1 +
// (seg_a + 1) + (seg_b + 1) + (seg_c + 1); the sample point comes before seg_c. Default codes 15,
// 3, 3, 2 give 48,000 / 16 / 12 = 250 at 9 / 12 = 75 %. All zeros give 48,000 / 4 = 12,000 at 75
// %. All 0xFF give 48,000 / 256 / 769, below 1 and cut to 0, at 513 / 769, cut to 66 %.
INSTANTIATE_TEST_SUITE_P(
    Replies, LoadTest,
    ::testing::Values(
        LoadCase{"Default", ConfigReply(kDefaultSlotCodes, 0x00), true, DefaultSlotTiming(), 0, 0},
        LoadCase{"FlagsBoth", ConfigReply(kDefaultSlotCodes, 0x03), true, DefaultSlotTiming(), 1,
                 1},
        LoadCase{"FlagsCan1", ConfigReply(kDefaultSlotCodes, 0x02), true, DefaultSlotTiming(), 0,
                 1},
        LoadCase{"HighFlagBitsIgnored", ConfigReply(kDefaultSlotCodes, 0xFC), true,
                 DefaultSlotTiming(), 0, 0},
        LoadCase{"AllCodesZero", ConfigReply({0, 0, 0, 0}, 0x01), true,
                 BitTiming{12000, 75, 0, 0, 0, 0}, 1, 0},
        LoadCase{"AllCodesFF", ConfigReply({0xFF, 0xFF, 0xFF, 0xFF}, 0x00), true,
                 BitTiming{0, 66, 255, 255, 255, 255}, 0, 0},
        LoadCase{"ExtraBytesIgnored", Concat({ConfigReply(kDefaultSlotCodes, 0x01), {9, 9}}), true,
                 DefaultSlotTiming(), 1, 0},
        LoadCase{
            "FlagsByteMissing", Concat({{0x85}, Repeat(kDefaultSlotCodes, 6)}), false, {}, 0, 0},
        LoadCase{"CodeOnly", {0x85}, false, {}, 0, 0},
        LoadCase{"WriteReplyCode",
                 Concat({{0x86}, Repeat(kDefaultSlotCodes, 6), {0x00}}),
                 false,
                 {},
                 0,
                 0},
        LoadCase{"Silent", {}, false, {}, 0, 0}),
    [](const auto& param_info) { return param_info.param.name; });

// ReadConfig leaves rate and sample point at 0, unlike LoadConfig. A caller that wants to show or
// compare them has to recompute them from the codes first.
TEST(ReadConfig, TakesCodesOnly) {
  ScriptedRepeater repeater(AlwaysReply(ConfigReply({0, 0, 0, 0}, 0x00)));
  const Outcome<RepeaterConfig> config = ReadConfig(repeater.port());
  ASSERT_TRUE(config.ok());
  EXPECT_EQ(config->slots[0], (BitTiming{0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(config->slots[1], (BitTiming{0, 0, 15, 3, 3, 2}));
}

// --- Why a command failed ---------------------------------------------------------------------

struct FaultCase {
  std::string name;
  Payload reply;  // empty: silent
  // The number beside the failure is the code that arrived when the reply had the wrong one, and 0
  // in the other cases here.
  LinkFault expected;
};

class FaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultTest, SaysWhyTheVersionReadFailed) {
  const FaultCase& c = GetParam();
  ScriptedRepeater repeater(c.reply.empty() ? Silent() : AlwaysReply(c.reply));
  const Outcome<FirmwareVersion> version = ReadFirmwareVersion(repeater.port());
  ASSERT_FALSE(version.ok());
  EXPECT_EQ(version.fault(), c.expected);
}

// The first byte decides first: 0x7F is a refusal with or without a byte after it, and 0x85
// belongs to another request even though the length would do. Only a reply with the right code can
// be garbled, here because it is one byte short.
INSTANTIATE_TEST_SUITE_P(
    Replies, FaultTest,
    ::testing::Values(FaultCase{"Silent", {}, {Failure::kNoReply, 0, {}}},
                      FaultCase{"Refused", {0x7F}, {Failure::kRefused, 0, {}}},
                      FaultCase{"RefusedWithReason", {0x7F, 0x01}, {Failure::kRefused, 0, {}}},
                      FaultCase{
                          "OtherRequestsReply", {0x85, 1, 3}, {Failure::kWrongReply, 0x85, {}}},
                      FaultCase{"TooShort", {0x81, 0x01}, {Failure::kGarbled, 0, {}}}),
    [](const auto& param_info) { return param_info.param.name; });

TEST(RepeaterConfig, DefaultIs250KbpsAt75PercentWithListenOff) {
  const RepeaterConfig config = DefaultConfig();
  for (const BitTiming& t : config.slots) {
    EXPECT_EQ(t, (BitTiming{250, 75, 15, 3, 3, 2}));
    // The fixed rate and sample point agree with what the codes give.
    EXPECT_EQ(t, TimingFromCodes(15, 3, 3, 2));
  }
  EXPECT_EQ(config.listen_can0, 0);
  EXPECT_EQ(config.listen_can1, 0);
}

TEST(RepeaterConfig, EncodeThenDecodeKeepsCodesAndFlags) {
  RepeaterConfig config = DefaultConfig();
  // Two slots away from the ends of the default pattern, with codes unlike each other and one at
  // 255, the most a byte holds, so lost order or a sign error would show after the round trip.
  config.slots[2] = TimingFromCodes(1, 6, 7, 7);
  config.slots[5] = TimingFromCodes(255, 0, 2, 1);
  config.listen_can1 = 1;
  // Encoded under the reply code 0x85, because the decoder expects what a device would answer and
  // not a write request. The layout after the code is the same for both.
  const auto payload = EncodeConfigPayload(0x85, config);
  Outcome<RepeaterConfig> read = DecodeConfigPayload(payload);
  ASSERT_TRUE(read);
  RepeaterConfig decoded = *read;
  // Needed before the full comparison: the payload carries no rates, so decoding alone leaves them
  // at 0 and the two configurations would differ.
  RecomputeRatesFromCodes(decoded);
  EXPECT_EQ(decoded, config);
  EXPECT_TRUE(SameWireContent(decoded, config));
  // A changed listen flag alone must count as different wire content, as it changes the last byte
  // of the payload.
  decoded.listen_can0 = 1;
  EXPECT_FALSE(SameWireContent(decoded, config));
}

}  // namespace
}  // namespace tarvel
