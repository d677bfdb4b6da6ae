#include "web/core/page_session.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "device/firmware_image.h"
#include "fake_serial_line.h"
#include "link/frame_codec.h"
#include "timing/bit_rate_table.h"

namespace tarvel::web {
namespace {

using Payload = std::vector<std::uint8_t>;

const BitRateTable& Table() {
  static const BitRateTable table = ComputeBitRateTable();
  return table;
}
// The bytes the repeater puts on the line for one request; nothing: it stays silent.
using Responder = std::function<std::optional<Payload>(const Payload& request)>;

std::optional<Payload> Frame(const Payload& payload) {
  return EncodeFrame(payload);
}

// A page session on a scripted line whose repeater answers each request through `responder`.
class SessionOnLine {
 public:
  explicit SessionOnLine(Responder responder, bool* lost = nullptr)
      : line_(std::make_shared<testing::FakeSerialLine>()) {
    line_->OnWrite([this, responder = std::move(responder)](testing::FakeSerialLine& line,
                                                            std::span<const std::uint8_t> bytes) {
      for (const std::uint8_t byte : bytes) {
        if (collector_.Push(byte)) {
          const Payload request(collector_.payload().begin(), collector_.payload().end());
          requests_.push_back(request);
          if (std::optional<Payload> wire = responder(request)) {
            line.DeliverAfter(3, std::move(*wire));
          }
        }
      }
    });
    connected_ = session_.Connect(
        testing::MakeFakeSerialBackend(line_), "/dev/fake",
        [lost] { return lost != nullptr && *lost; }, [] { return std::string("unused"); });
  }

  PageSession& session() { return session_; }
  bool connected() const { return connected_; }
  const std::vector<Payload>& requests() const { return requests_; }

 private:
  std::shared_ptr<testing::FakeSerialLine> line_;
  FrameCollector collector_;
  std::vector<Payload> requests_;
  PageSession session_{Table()};
  bool connected_ = false;
};

class PageSessionTest : public ::testing::Test {};

struct FailureCase {
  std::string name;
  Responder responder;
  bool line_lost;
  Failure failure;
  std::string message_start;
  std::size_t sends;
};

class VersionFailureTest : public PageSessionTest,
                           public ::testing::WithParamInterface<FailureCase> {};

TEST_P(VersionFailureTest, SaysWhatCameBack) {
  const FailureCase& c = GetParam();
  bool lost = c.line_lost;
  SessionOnLine on_line(c.responder, &lost);
  ASSERT_TRUE(on_line.connected());
  EXPECT_FALSE(on_line.session().ReadVersion());
  EXPECT_EQ(on_line.session().failure(), c.failure);
  EXPECT_EQ(on_line.session().message().substr(0, c.message_start.size()), c.message_start)
      << on_line.session().message();
  EXPECT_EQ(on_line.requests().size(), c.sends);
}

Payload BadChecksum(const Payload& payload) {
  Payload wire = EncodeFrame(payload);
  wire[wire.size() - 2] = wire[wire.size() - 2] == '0' ? '1' : '0';
  return wire;
}

INSTANTIATE_TEST_SUITE_P(
    Failures, VersionFailureTest,
    ::testing::Values(
        FailureCase{"Silent", [](const Payload&) { return std::optional<Payload>(); }, false,
                    Failure::kNoReply, "Communication failure: no reply from the repeater", 3},
        FailureCase{"BadChecksum",
                    [](const Payload&) {
                      return std::optional<Payload>(BadChecksum({0x81, 1, 3}));
                    },
                    false, Failure::kNoValidFrame, "Communication failure: 12 bytes came back", 3},
        // A reply to another request is a late one: skipped, and the request tried again.
        FailureCase{"OtherReplyCode",
                    [](const Payload&) {
                      return Frame({0x83, 1, 3});
                    },
                    false, Failure::kWrongReply,
                    "Communication failure: wrong reply: code 0x83 to the request 0x01, which is "
                    "answered with 0x81.",
                    3},
        FailureCase{"TooShort",
                    [](const Payload&) {
                      return Frame({0x81, 1});
                    },
                    false, Failure::kWrongReply,
                    "Communication failure: the reply 0x81 was too short (2 bytes where 3 are "
                    "needed).",
                    1},
        FailureCase{"LineLost", [](const Payload&) { return std::optional<Payload>(); }, true,
                    Failure::kLineLost, "Communication failure: the serial port has gone away", 3}),
    [](const auto& param_info) { return param_info.param.name; });

TEST_F(PageSessionTest, ALateReplyAfterSilenceCountsFromTheLastSend) {
  // Bytes of a broken frame in the first window, then silence: the last window saw nothing.
  int sends = 0;
  SessionOnLine on_line([&sends](const Payload&) -> std::optional<Payload> {
    return ++sends == 1 ? std::optional<Payload>(BadChecksum({0x81, 1, 3})) : std::nullopt;
  });
  EXPECT_FALSE(on_line.session().ReadVersion());
  EXPECT_EQ(on_line.session().failure(), Failure::kNoReply);
}

// A repeater that stores the configuration written and answers a read with what `stored` makes
// of it.
Responder ConfigRepeater(std::function<Payload(Payload)> stored_view, bool read_silent = false) {
  auto memory = std::make_shared<Payload>(Payload(25, 0));
  return [memory, stored_view, read_silent](const Payload& request) -> std::optional<Payload> {
    if (request[0] == 0x06) {
      memory->assign(request.begin() + 1, request.end());
      return Frame({0x86});
    }
    if (request[0] == 0x05 && !read_silent) {
      Payload reply{0x85};
      const Payload view = stored_view(*memory);
      reply.insert(reply.end(), view.begin(), view.end());
      return Frame(reply);
    }
    return std::nullopt;
  };
}

TEST_F(PageSessionTest, SaveReadsBackAndComparesWhatTheRepeaterHolds) {
  SessionOnLine faithful(ConfigRepeater([](Payload bytes) { return bytes; }));
  faithful.session().Default();
  faithful.session().ClickListen(1);
  EXPECT_TRUE(faithful.session().Save());
  EXPECT_EQ(faithful.session().message(), "Success: written and read back unchanged.");
  ASSERT_EQ(faithful.requests().size(), 2U);
  EXPECT_EQ(faithful.requests()[0].back(), 0x02) << "CAN1's flag from its box";
  EXPECT_EQ(faithful.requests()[1], Payload{0x05});

  // A repeater that keeps slot 2 at its old codes and drops the listen flag.
  SessionOnLine forgetful(ConfigRepeater([](Payload bytes) {
    bytes[4] = 0x0F;
    bytes[5] = 0x03;
    bytes[6] = 0x03;
    bytes[7] = 0x02;
    bytes[24] = 0x00;
    return bytes;
  }));
  forgetful.session().Default();
  ASSERT_TRUE(forgetful.session().SetSlot(1, Table().BitRateCount() - 1, 8));  // 1000 Kbps, 75 %
  forgetful.session().ClickListen(0);
  EXPECT_FALSE(forgetful.session().Save());
  EXPECT_EQ(forgetful.session().message(),
            "The repeater acknowledged the configuration, but it reads back differently: User "
            "BPS 2 reads 250 Kbps,  75 % (written 1000 Kbps,  75 %); CAN0 listen mode reads off. "
            "Load shows what it holds.");

  SessionOnLine mute_reader(ConfigRepeater([](Payload bytes) { return bytes; }, true));
  EXPECT_FALSE(mute_reader.session().Save());
  EXPECT_EQ(mute_reader.session().failure(), Failure::kNoReply);
  EXPECT_EQ(mute_reader.session().message().rfind(
                "The repeater acknowledged the configuration, but reading it back failed. "
                "Communication failure: no reply",
                0),
            0U)
      << mute_reader.session().message();
}

TEST_F(PageSessionTest, LoadSetsRatesFromCodesAndTheBoxesFromTheFlags) {
  SessionOnLine on_line(ConfigRepeater([](Payload) {
    Payload bytes(25, 0);
    for (int s = 0; s < 6; ++s) {
      bytes[static_cast<std::size_t>(4 * s)] = 0x0F;
      bytes[static_cast<std::size_t>(4 * s + 1)] = 3;
      bytes[static_cast<std::size_t>(4 * s + 2)] = 3;
      bytes[static_cast<std::size_t>(4 * s + 3)] = 2;
    }
    bytes[24] = 0x03;
    return bytes;
  }));
  ASSERT_TRUE(on_line.session().Load());
  EXPECT_EQ(on_line.session().record().slots[5].bit_rate_kbps, 250);
  EXPECT_EQ(on_line.session().record().slots[5].sample_point_pct, 75);
  EXPECT_TRUE(on_line.session().listen_box(0));
  EXPECT_TRUE(on_line.session().listen_box(1));
  on_line.session().ClickListen(1);
  EXPECT_FALSE(on_line.session().listen_box(0));
  EXPECT_FALSE(on_line.session().listen_box(1));
}

TEST_F(PageSessionTest, SetSlotTakesOnlyEntriesOfTheTable) {
  PageSession session(Table());
  ASSERT_TRUE(
      session.SetSlot(0, Table().BitRateCount() - 1, 8));  // 1000 Kbps, the ninth point: 75 %
  const BitTiming expected{1000, 75, 2, 2, 7, 3};
  EXPECT_EQ(session.record().slots[0], expected);
  for (const auto& [slot, rate, point] :
       std::vector<std::tuple<int, int, int>>{{6, 0, 0},
                                              {-1, 0, 0},
                                              {0, Table().BitRateCount(), 0},
                                              {0, -1, 0},
                                              {0, 0, 3},
                                              {0, 0, -1}}) {
    EXPECT_FALSE(session.SetSlot(slot, rate, point)) << slot << " " << rate << " " << point;
  }
  EXPECT_EQ(session.record().slots[0], expected);
  EXPECT_EQ(session.record().slots[1], BitTiming{});
}

TEST_F(PageSessionTest, SetAndDefaultPutTheBoxesBackToTheRecord) {
  PageSession session(Table());
  session.ClickListen(0);
  ASSERT_TRUE(session.listen_box(0));
  ASSERT_TRUE(session.SetSlot(0, 0, 0));
  EXPECT_FALSE(session.listen_box(0));
  session.ClickListen(1);
  session.Default();
  EXPECT_FALSE(session.listen_box(1));
  EXPECT_EQ(session.record(), DefaultConfig());
}

TEST_F(PageSessionTest, WithoutAPortNothingIsSent) {
  PageSession session(Table());
  EXPECT_FALSE(session.ReadCounters());
  EXPECT_EQ(session.message(), "Not connected: press Connect (or Demo) first.");
}

class NullProgress final : public UpdateProgress {
 public:
  void SetRange(std::int32_t) override {}
  void SetPosition(std::int32_t) override {}
  void SetStatus(std::string_view) override {}
};

TEST_F(PageSessionTest, AnUpdateCutOffSaysHowFarItGotAndThatTheLineWent) {
  bool lost = false;
  SessionOnLine on_line(
      [&lost](const Payload& request) -> std::optional<Payload> {
        const bool block = request[0] == 0x12;
        const std::uint32_t offset = block ? (request[3] << 8) | request[4] : 0;
        if (block && offset >= 1024) {
          lost = true;  // the adapter is pulled as the third block goes out
          return std::nullopt;
        }
        return Frame({static_cast<std::uint8_t>(request[0] | 0x80)});
      },
      &lost);
  NullProgress progress;
  EXPECT_EQ(on_line.session().Update(FirmwareImage(), progress), UpdateOutcome::kBlockFailed);
  EXPECT_EQ(on_line.session().failure(), Failure::kLineLost);
  EXPECT_EQ(on_line.session().message(),
            "The connection to the repeater was lost during the update (was the adapter "
            "unplugged?). The update stopped after 1,024 of 13,597 bytes. The repeater holds an "
            "incomplete image and was never told that the image is complete, so it has not "
            "taken the new firmware. Run the update again: it starts from the beginning.");
}

TEST_F(PageSessionTest, AnImageOutsideOneByteTo16MiBIsRefusedUnsent) {
  SessionOnLine on_line([](const Payload&) { return Frame({0x91}); });
  NullProgress progress;
  EXPECT_EQ(on_line.session().Update({}, progress), UpdateOutcome::kImageRejected);
  EXPECT_EQ(on_line.session().message(),
            "This file is empty: a firmware image holds 1 byte to 16 MiB. Nothing was sent.");
  EXPECT_TRUE(on_line.requests().empty());
}

}  // namespace
}  // namespace tarvel::web
