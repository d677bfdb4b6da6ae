/*
 * Checks the repeater model by handing it bare request payloads, with no frames or line around
 * them. A request starts with its command code; one carried out is answered with that code plus
 * 0x80, such as 0x91 for 0x11, a refused one with the single byte kRefusedCode, and an unknown one
 * with nothing. The model keeps its version, counters, configuration and update between calls, so
 * the order of calls within a test matters. An update runs as begin (0x11), blocks in rising
 * offset (0x12) and end (0x13).
 */
#include "sim/model/repeater_model.h"

#include <gtest/gtest.h>

#include <vector>

#include "device/big_endian.h"
#include "device/crc16.h"
#include "device/repeater_config.h"

namespace tarvel::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A missing reply becomes 0xEE 0xEE, which no test here expects, so a comparison fails and prints
// those bytes instead of throwing. Tests that need the note or must see silence as such call
// Handle directly.
Bytes Reply(RepeaterModel& model, const Bytes& request) {
  return model.Handle(request).payload.value_or(Bytes{0xEE, 0xEE});
}

Bytes BeginRequest(std::uint32_t length, std::uint16_t crc) {
  return {0x11,
          static_cast<std::uint8_t>(length >> 24),
          static_cast<std::uint8_t>(length >> 16),
          static_cast<std::uint8_t>(length >> 8),
          static_cast<std::uint8_t>(length),
          static_cast<std::uint8_t>(crc >> 8),
          static_cast<std::uint8_t>(crc)};
}

// The announced length is separate from the data so that a test can let the two disagree, such as
// 101 announced for 100 bytes carried.
Bytes BlockRequest(std::uint32_t offset, const Bytes& data, std::size_t announced_length) {
  Bytes request{0x12,
                static_cast<std::uint8_t>(offset >> 24),
                static_cast<std::uint8_t>(offset >> 16),
                static_cast<std::uint8_t>(offset >> 8),
                static_cast<std::uint8_t>(offset),
                static_cast<std::uint8_t>(announced_length >> 8),
                static_cast<std::uint8_t>(announced_length)};
  for (const std::uint8_t byte : data) {
    request.push_back(byte);
  }
  return request;
}

Bytes Image(std::size_t length) {
  Bytes image(length);
  for (std::size_t i = 0; i < length; ++i) {
    // The low byte of i * 7 repeats every 256 bytes, so i / 256 shifts each run by one: offsets 0,
    // 256 and 512 hold 0, 1 and 2. A block stored at another block's place therefore changes the
    // image.
    image[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  }
  return image;
}

// offset + length must not pass the end of the image, since the iterators are not checked.
Bytes Slice(const Bytes& image, std::size_t offset, std::size_t length) {
  return Bytes(image.begin() + static_cast<std::ptrdiff_t>(offset),
               image.begin() + static_cast<std::ptrdiff_t>(offset + length));
}

TEST(RepeaterModelTest, InformationRepliesFollowTheirLayouts) {
  RepeaterModel model;
  EXPECT_EQ(Reply(model, {0x01}), (Bytes{0x81, 0x01, 0x03}));
  model.set_version({0, 255});
  EXPECT_EQ(Reply(model, {0x01, 0x99}), (Bytes{0x81, 0x00, 0xFF})) << "extra bytes are ignored";

  CounterValues counters{258, -1, INT32_MIN, 0, 0, 0, 0, 0, 0, 0, 0, INT32_MAX};
  model.set_counters(counters);
  const Bytes reply = Reply(model, {0x03});
  // Twelve counters of four bytes after the code byte make 49. Counter k starts at 1 + 4 * k, so
  // the last one, index 11, is at 45.
  ASSERT_EQ(reply.size(), 49u);
  EXPECT_EQ(reply[0], 0x83);
  EXPECT_EQ(Slice(reply, 1, 4), (Bytes{0x00, 0x00, 0x01, 0x02}));
  EXPECT_EQ(Slice(reply, 5, 4), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Slice(reply, 9, 4), (Bytes{0x80, 0x00, 0x00, 0x00}));
  EXPECT_EQ(Slice(reply, 45, 4), (Bytes{0x7F, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(model.counters(), counters) << "counters stay put unless counting up";
}

TEST(RepeaterModelTest, CountingUpAddsOneToEveryCounterAfterEachReadAndWraps) {
  RepeaterModel model;
  // One more turns FF FF FF FF into zero and 7F FF FF FF into 80 00 00 00. The first read must
  // still show the values as set, because the addition comes after the reply.
  model.set_counters({-1, 5, INT32_MAX, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  model.set_count_up(true);
  const Bytes first = Reply(model, {0x03});
  const Bytes second = Reply(model, {0x03});
  EXPECT_EQ(Slice(first, 1, 4), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Slice(second, 1, 4), (Bytes{0x00, 0x00, 0x00, 0x00}));
  EXPECT_EQ(Slice(second, 5, 4), (Bytes{0x00, 0x00, 0x00, 0x06}));
  EXPECT_EQ(Slice(second, 9, 4), (Bytes{0x80, 0x00, 0x00, 0x00}));
}

TEST(RepeaterModelTest, CountersAreTheBusesAtTheTimeOfTheReadAndAListenFlagWrittenStopsSending) {
  using namespace std::chrono_literals;
  PowerOnState power_on;
  power_on.bus = {{.kind = BusCommand::Kind::kScenario,
                   .channel = 0,
                   .bus = {.kind = ChannelBusKind::kTraffic, .frames_per_s = 100}}};
  RepeaterModel model(power_on);
  const SimTime start = SimTime{} + 50s;
  // Bus time runs from this reset, so two seconds later 100 frames a second give 200; counted from
  // the zero of SimTime it would be 5200.
  model.Reset(start);
  const auto counter = [&](const Bytes& reply, int k) {
    return ReadBigEndian(std::span(reply).subspan(static_cast<std::size_t>(1 + 4 * k), 4));
  };
  const Bytes first = model.Handle(Bytes{0x03}, start + 2s).payload.value();
  EXPECT_EQ(counter(first, 1), 200u) << "CAN0 RX";
  EXPECT_EQ(counter(first, 6), 200u) << "CAN1 TX: what CAN0 received, sent on";

  RepeaterConfig listening = DefaultConfig();
  listening.listen_can1 = 1;
  const auto write = EncodeConfigPayload(0x06, listening);
  // The write comes at the same moment as the read above, when CAN1 has sent 200 frames. CAN0 goes
  // on receiving up to 500, while the CAN1 count is held at 200 rather than cleared.
  ASSERT_EQ(model.Handle(write, start + 2s).payload, (Bytes{0x86}));
  const Bytes later = model.Handle(Bytes{0x03}, start + 5s).payload.value();
  EXPECT_EQ(counter(later, 1), 500u);
  EXPECT_EQ(counter(later, 6), 200u) << "a listening channel sends nothing";
  EXPECT_EQ(model.counters(start + 5s)[1], 500);
}

TEST(RepeaterModelTest, ConfigurationReadsBackExactlyAsWrittenReservedBitsIncluded) {
  RepeaterModel model;
  Bytes power_on{0x85};
  for (int slot = 0; slot < 6; ++slot) {
    power_on.insert(power_on.end(), {0x0F, 0x03, 0x03, 0x02});
  }
  power_on.push_back(0x00);
  EXPECT_EQ(Reply(model, {0x05}), power_on);

  // Every byte written has its high bits set, which the power-on values leave clear. A model that
  // masked the fields or put them in range would fail the comparison below.
  Bytes write{0x06};
  for (int i = 0; i < 24; ++i) {
    write.push_back(static_cast<std::uint8_t>(0xF0 + i % 16));
  }
  write.push_back(0xFC);
  EXPECT_EQ(Reply(model, write), (Bytes{0x86}));
  Bytes expected = write;
  expected[0] = 0x85;
  EXPECT_EQ(Reply(model, {0x05}), expected);

  // One byte short: refused, nothing taken from it.
  const ModelReply refused = model.Handle(Bytes(write.begin(), write.end() - 1));
  EXPECT_EQ(refused.payload, (Bytes{kRefusedCode}));
  EXPECT_FALSE(refused.note.empty());
  EXPECT_EQ(Reply(model, {0x05}), expected);

  model.Reset();
  EXPECT_EQ(Reply(model, {0x05}), power_on);
}

TEST(RepeaterModelTest, UnknownCommandsAndEmptyRequestsGetNoReply) {
  RepeaterModel model;
  // Silence differs from a refusal: the payload is absent, not kRefusedCode. 0x81 is a reply code
  // and counts as an unknown command too.
  for (const Bytes& request : {Bytes{}, Bytes{0x00}, Bytes{0x02}, Bytes{0x81}, Bytes{0x14}}) {
    EXPECT_FALSE(model.Handle(request).payload.has_value());
  }
}

TEST(RepeaterModelTest, AnUpdateInBlocksIsAcceptedWithTheAnnouncedLengthAndCrc) {
  RepeaterModel model;
  const Bytes image = Image(1300);
  EXPECT_EQ(Reply(model, BeginRequest(1300, Crc16(image))), (Bytes{0x91}));
  EXPECT_EQ(model.update().state, UpdateState::kReceiving);
  // 1300 bytes go as 512, 512 and 276, which gives the three blocks counted at the end.
  for (std::size_t offset = 0; offset < image.size(); offset += 512) {
    const std::size_t length = std::min<std::size_t>(512, image.size() - offset);
    EXPECT_EQ(Reply(model, BlockRequest(static_cast<std::uint32_t>(offset),
                                        Slice(image, offset, length), length)),
              (Bytes{0x92}))
        << "offset " << offset;
  }
  const ModelReply end = model.Handle(Bytes{0x13});
  EXPECT_EQ(end.payload, (Bytes{0x93}));
  EXPECT_TRUE(end.update_ended);
  EXPECT_TRUE(end.note.empty());
  EXPECT_EQ(model.update().state, UpdateState::kComplete);
  EXPECT_EQ(model.update().image, image);
  EXPECT_EQ(model.update().blocks, 3);
}

TEST(RepeaterModelTest, TheBlockJustReceivedSentAgainIsAcknowledgedButNotStoredTwice) {
  RepeaterModel model;
  const Bytes image = Image(700);
  Reply(model, BeginRequest(700, Crc16(image)));
  const Bytes first = BlockRequest(0, Slice(image, 0, 512), 512);
  EXPECT_EQ(Reply(model, first), (Bytes{0x92}));
  // A sender whose acknowledgement was lost sends the same block again, so the repeat is answered
  // as before but must not grow the image past 512 bytes.
  EXPECT_EQ(Reply(model, first), (Bytes{0x92}));
  EXPECT_EQ(model.update().image.size(), 512u);
  const Bytes last = BlockRequest(512, Slice(image, 512, 188), 188);
  EXPECT_EQ(Reply(model, last), (Bytes{0x92}));
  EXPECT_EQ(Reply(model, last), (Bytes{0x92}));
  // The first block is no longer the one just received.
  EXPECT_EQ(Reply(model, first), (Bytes{kRefusedCode}));
  EXPECT_EQ(model.update().repeated_blocks, 2);
  EXPECT_EQ(Reply(model, {0x13}), (Bytes{0x93}));
  EXPECT_EQ(model.update().image, image);
}

TEST(RepeaterModelTest, BlocksOutOfOrderOrOfTheWrongSizeAreRefused) {
  const Bytes image = Image(2000);
  struct Case {
    const char* what;
    bool begin;
    Bytes request;
  };
  const Case cases[] = {
      {"no update begun", false, BlockRequest(0, Slice(image, 0, 512), 512)},
      {"offset skips ahead", true, BlockRequest(512, Slice(image, 512, 512), 512)},
      {"length 0", true, BlockRequest(0, {}, 0)},
      {"length 513", true, BlockRequest(0, Slice(image, 0, 513), 513)},
      {"carries fewer bytes than announced", true, BlockRequest(0, Slice(image, 0, 100), 101)},
      {"carries more bytes than announced", true, BlockRequest(0, Slice(image, 0, 101), 100)},
      {"header cut short", true, Bytes{0x12, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh model for each case keeps one refusal from affecting the next. The empty image
    // checked below shows that nothing of the refused block was kept.
    RepeaterModel model;
    if (c.begin) {
      Reply(model, BeginRequest(2000, Crc16(image)));
    }
    const ModelReply reply = model.Handle(c.request);
    EXPECT_EQ(reply.payload, (Bytes{kRefusedCode}));
    EXPECT_FALSE(reply.note.empty());
    EXPECT_TRUE(model.update().image.empty());
  }

  RepeaterModel model;
  // The CRC can be 0 because no end request follows to check it. The second block has the right
  // offset and a valid size, and is refused since 512 + 100 passes the 600 announced.
  Reply(model, BeginRequest(600, 0));
  Reply(model, BlockRequest(0, Slice(image, 0, 512), 512));
  EXPECT_EQ(Reply(model, BlockRequest(512, Slice(image, 512, 100), 100)), (Bytes{kRefusedCode}))
      << "a block past the announced length";
}

TEST(RepeaterModelTest, EndUpdateIsRefusedForAWrongLengthOrCrcAndSaysWhy) {
  const Bytes image = Image(600);
  struct Case {
    const char* what;
    std::uint32_t announced_length;
    std::uint16_t announced_crc;
    std::size_t sent;
    const char* note_part;
  };
  // The first case announces the image's own CRC but sends 512 bytes, so its note has to name the
  // length. In the second all 600 bytes arrive and the announced CRC is off by one bit.
  const Case cases[] = {
      {"image short of its length", 600, Crc16(image), 512, "received 512 of the 600 bytes"},
      {"CRC differs", 600, static_cast<std::uint16_t>(Crc16(image) ^ 1), 600, "CRC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RepeaterModel model;
    Reply(model, BeginRequest(c.announced_length, c.announced_crc));
    for (std::size_t offset = 0; offset < c.sent; offset += 512) {
      const std::size_t length = std::min<std::size_t>(512, c.sent - offset);
      Reply(model,
            BlockRequest(static_cast<std::uint32_t>(offset), Slice(image, offset, length), length));
    }
    const ModelReply end = model.Handle(Bytes{0x13});
    EXPECT_EQ(end.payload, (Bytes{kRefusedCode}));
    // A refused end still ends the update, so update_ended alone does not tell success.
    EXPECT_TRUE(end.update_ended);
    EXPECT_NE(end.note.find(c.note_part), std::string::npos) << end.note;
    EXPECT_EQ(model.update().state, UpdateState::kRefused);
  }
  RepeaterModel model;
  EXPECT_EQ(Reply(model, {0x13}), (Bytes{kRefusedCode})) << "no update begun";
}

TEST(RepeaterModelTest, BeginUpdateStartsOverAndResetForgetsTheUpdate) {
  RepeaterModel model;
  const Bytes image = Image(10);
  Reply(model, BeginRequest(10, Crc16(image)));
  Reply(model, BlockRequest(0, Slice(image, 0, 5), 5));
  // A second begin is accepted in mid-update and drops the five bytes received, so a sender can
  // start over without a reset.
  EXPECT_EQ(Reply(model, BeginRequest(10, Crc16(image))), (Bytes{0x91}));
  EXPECT_TRUE(model.update().image.empty());
  EXPECT_EQ(Reply(model, Bytes{0x11, 0x00}), (Bytes{kRefusedCode})) << "BeginUpdate cut short";
  model.Reset();
  EXPECT_EQ(model.update().state, UpdateState::kIdle);
}

}  // namespace
}  // namespace tarvel::sim
