/*
 * Drives a PageSession against a scripted repeater on a fake serial line, and compares what the
 * operator is told, what the session holds afterwards and which requests went out. SessionOnLine
 * gathers the written bytes into frames, logs each whole request and hands it to a Responder,
 * whose answer goes back on the line. The responders range from one fixed reply to a repeater that
 * stores its configuration or changes its version when an update ends. The parameter tables pair
 * such a repeater with the message expected from the session.
 */
#include "web/core/page_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/command_codes.h"
#include "device/firmware_image.h"
#include "fake_serial_line.h"
#include "link/frame_codec.h"
#include "operations/image_signature.h"
#include "timing/bit_rate_table.h"
#include "timing/text_format.h"
#include "web/core/picker_text.h"

namespace tarvel::web {
namespace {

using Payload = std::vector<std::uint8_t>;

// Gives the kind of failure alone, so that a result without a fault compares equal to
// std::nullopt.
std::optional<Failure> FailureOf(const PageResult& result) {
  return result.fault ? std::optional<Failure>(result.fault->failure) : std::nullopt;
}

// Computed on first use and then shared by the tests. Being static, it outlives every session
// built on it.
const BitRateTable& Table() {
  static const BitRateTable table = ComputeBitRateTable();
  return table;
}
// The bytes the repeater puts on the line for one request; nothing: it stays silent.
using Responder = std::function<std::optional<Payload>(const Payload& request)>;

// Returns an optional so that a lambda ending in this call has the return type a Responder needs,
// where an empty value means silence.
std::optional<Payload> Frame(const Payload& payload) {
  return EncodeFrame(payload);
}

// A page session on a scripted line whose repeater answers each request through `responder`.
// The line goes (the adapter is pulled) as a request for which vanish_on is true goes out.
class SessionOnLine {
 public:
  explicit SessionOnLine(Responder responder,
                         std::function<bool(const Payload&)> vanish_on = nullptr)
      : line_(std::make_shared<testing::FakeSerialLine>()) {
    // Installed before Connect, so that anything sent while connecting is seen too. The hook
    // captures this, so the object must stay where it was built.
    line_->OnWrite([this, responder = std::move(responder), vanish_on = std::move(vanish_on)](
                       testing::FakeSerialLine& line, std::span<const std::uint8_t> bytes) {
      for (const std::uint8_t byte : bytes) {
        // A write need not hold exactly one request: the collector keeps a partial frame from one
        // write to the next, and Push returns true when a byte completes a frame. The payload is
        // then copied, because the collector goes on to the next one.
        if (collector_.Push(byte)) {
          const Payload request(collector_.payload().begin(), collector_.payload().end());
          requests_.push_back(request);
          // The request is already in the log when the line goes, so a test still sees the one
          // that was cut off. It gets no answer.
          if (vanish_on && vanish_on(request)) {
            line.Vanish();
          } else if (std::optional<Payload> wire = responder(request)) {
            line.DeliverAfter(3, std::move(*wire));
          }
        }
      }
    });
    connected_ = session_.Connect(testing::MakeFakeSerialBackend(line_), "/dev/fake").ok;
  }

  PageSession& session() { return session_; }
  testing::FakeSerialLine& line() { return *line_; }
  bool connected() const { return connected_; }
  const std::vector<Payload>& requests() const { return requests_; }

 private:
  std::shared_ptr<testing::FakeSerialLine> line_;
  FrameCollector collector_;
  std::vector<Payload> requests_;
  // Declared after the line, the collector and the log, so it is destroyed first: should closing
  // the port still write, the hook finds them alive.
  PageSession session_{Table()};
  bool connected_ = false;
};

// Holds no state: each test builds its own session and line, so only the bit rate table is shared
// between tests.
class PageSessionTest : public ::testing::Test {};

Payload BadChecksum(const Payload& payload) {
  Payload wire = EncodeFrame(payload);
  // Changes the last checksum character, just before the frame's final byte, and leaves the rest
  // as it was, so the frame still looks whole. A '0' becomes '1' and anything else becomes '0', so
  // the new character is sure to differ.
  wire[wire.size() - 2] = wire[wire.size() - 2] == '0' ? '1' : '0';
  return wire;
}

// Each way an exchange can end without a reply gets its own words, from the link's own account.
struct FailureCase {
  // Becomes part of the test's name, so it must be unique in its suite and made of letters, digits
  // and underscores only.
  std::string name;
  Responder responder;
  // Whether the adapter is pulled after connecting and before the version is asked for.
  bool line_gone;
  Failure failure;
  std::string message;
  // How many whole requests reach the line, repeats included.
  std::size_t sends;
};

class VersionFailureTest : public PageSessionTest,
                           public ::testing::WithParamInterface<FailureCase> {};

TEST_P(VersionFailureTest, SaysHowTheExchangeEnded) {
  const FailureCase& c = GetParam();
  SessionOnLine on_line(c.responder);
  ASSERT_TRUE(on_line.connected());
  if (c.line_gone) {
    // Comes after the connection was made: the case is a port that goes while in use, not one that
    // fails to open.
    on_line.line().Vanish();
  }
  const PageResult read = on_line.session().ReadVersion();
  EXPECT_FALSE(read.ok);
  EXPECT_EQ(FailureOf(read), c.failure);
  EXPECT_EQ(read.text, c.message);
  EXPECT_EQ(on_line.requests().size(), c.sends);
}

// Ends both garbled messages: "36 bytes came" where the bytes could be counted as noise, and plain
// "bytes came" where a whole frame was too short.
const std::string kGarbledWhy =
    ", but no valid reply among them (a wrong checksum or address, a reply too short, or a garbled "
    "line).";

// What comes back decides how often the request goes out. A valid frame that is too short, or a
// refusal, ends the exchange after one request. Silence, a wrong checksum or a reply to some other
// request uses up all three. With the line already gone, none goes out.
INSTANTIATE_TEST_SUITE_P(
    Failures, VersionFailureTest,
    ::testing::Values(
        FailureCase{"Silent", [](const Payload&) { return std::optional<Payload>(); }, false,
                    Failure::kNoReply,
                    "Communication failure: no reply from the repeater (the request went out 3 "
                    "times, 200 ms each).",
                    3},
        // Twelve bytes in each of the three windows.
        FailureCase{"BadChecksum",
                    [](const Payload&) {
                      // These three payload bytes make a frame of twelve, and it comes once for
                      // each of the three requests: 3 * 12 = 36, the count in the message.
                      return std::optional<Payload>(BadChecksum({0x81, 1, 3}));
                    },
                    false, Failure::kGarbled, "Communication failure: 36 bytes came" + kGarbledWhy,
                    3},
        // A valid frame too short for a version: no byte count, since the frame was whole.
        FailureCase{"TooShort",
                    [](const Payload&) {
                      // The right reply code, but only one byte after it; a version needs two,
                      // major and minor, as in 0x81, 1, 3.
                      return Frame({0x81, 1});
                    },
                    false, Failure::kGarbled, "Communication failure: bytes came" + kGarbledWhy, 1},
        FailureCase{"Refused", [](const Payload&) { return Frame({0x7F}); }, false,
                    Failure::kRefused, "Communication failure: the repeater refused the request.",
                    1},
        // A reply to another request is a late one: skipped, and the request tried again.
        FailureCase{"OtherReplyCode",
                    [](const Payload&) {
                      // The version request 0x01 is answered by 0x81. 0x83 is the code that
                      // answers the counter request 0x03.
                      return Frame({0x83, 1, 3});
                    },
                    false, Failure::kWrongReply,
                    "Communication failure: only replies to another request came (reply code "
                    "0x83).",
                    3},
        FailureCase{"LineGone",
                    [](const Payload&) {
                      return Frame({0x81, 1, 3});
                    },
                    true, Failure::kLineLost,
                    "Communication failure: the port has gone (unplugged?): Input/output error.",
                    0}),
    [](const auto& param_info) { return param_info.param.name; });

// A repeater that holds `held` (25 payload bytes), answers a write with write_reply (nothing:
// silent) and stores it when `stores`, and answers the first reads_answered reads of the
// configuration (-1: all) with what stored_view makes of what it holds.
struct ConfigRepeaterSetup {
  // Four bytes of codes for each of the six slots, 24 in all, and then one byte with the listen
  // flags.
  Payload held = Payload(25, 0);
  // A reply code is the request's code with the top bit set, so 0x06 is accepted with 0x86. 0x7F
  // in this place is a refusal.
  std::optional<Payload> write_reply = Payload{0x86};
  bool stores = true;
  // Goes down by one with each answered read, and at 0 the reads stay silent. A start of -1 moves
  // away from 0, so the reads go on being answered.
  int reads_answered = -1;
  // Alters only the reply to a read; the held bytes stay as they were written.
  std::function<Payload(Payload)> stored_view = [](Payload bytes) { return bytes; };
};

Responder ConfigRepeater(ConfigRepeaterSetup setup) {
  // Shared because std::function copies what it holds: each copy of the responder must see the
  // same held bytes and the same count of reads. The setup came in by value, so the table row it
  // was taken from is not changed.
  auto state = std::make_shared<ConfigRepeaterSetup>(std::move(setup));
  return [state](const Payload& request) -> std::optional<Payload> {
    if (request[0] == 0x06) {
      if (state->stores) {
        // Skips the request code, which leaves the 25 bytes of the configuration.
        state->held.assign(request.begin() + 1, request.end());
      }
      // Storing and replying are set apart on purpose. A write that is stored but not answered is
      // a lost acknowledgement; one that is answered with 0x7F and not stored is a refusal.
      return state->write_reply ? Frame(*state->write_reply) : std::nullopt;
    }
    if (request[0] == 0x05 && state->reads_answered != 0) {
      --state->reads_answered;
      Payload reply{0x85};
      const Payload view = state->stored_view(state->held);
      reply.insert(reply.end(), view.begin(), view.end());
      return Frame(reply);
    }
    return std::nullopt;
  };
}

// The configuration codes of slot `slot` (0-based) in a payload.
void PutCodes(Payload& bytes, int slot, std::array<std::uint8_t, 4> codes) {
  // Slot 0 starts at byte 0 and slot 5 at byte 20, so the flags in byte 24 are not touched.
  std::copy(codes.begin(), codes.end(), bytes.begin() + 4 * slot);
}

// 250 kbit/s at 75 % by other codes than the table's 0F 03 03 02: divider 12, 5 + 6 + 4 quanta.
constexpr std::array<std::uint8_t, 4> kOther250At75 = {0x0B, 0x04, 0x05, 0x03};

// What a repeater holds after the page's defaults were saved: six slots at 250 kbit/s and 75 %,
// both listen flags off. The AlreadyHeld case depends on this being equal to what Default sets.
Payload DefaultPayload() {
  Payload bytes(25, 0);
  for (int s = 0; s < kSlotCount; ++s) {
    PutCodes(bytes, s, {0x0F, 0x03, 0x03, 0x02});
  }
  return bytes;
}

TEST_F(PageSessionTest, SaveReadsFirstThenWritesAndReadsBack) {
  // This repeater holds 25 zero bytes, which differ from the defaults, so Save has something to
  // write.
  SessionOnLine faithful(ConfigRepeater({}));
  faithful.session().Default();
  // Has to follow Default, which puts the boxes back to the record and would undo the click.
  faithful.session().ClickListen(1);
  const PageResult saved = faithful.session().Save();
  EXPECT_TRUE(saved.ok);
  EXPECT_EQ(saved.text,
            "Success: wrote all six slots (250 Kbps,  75 %) and the listen modes (CAN1 "
            "listening); the read-back holds them.");
  ASSERT_EQ(faithful.requests().size(), 3U);
  EXPECT_EQ(faithful.requests()[0], Payload{0x05});
  // CAN0 is bit 0 and CAN1 bit 1 of the last byte, so CAN1 alone gives 0x02 and both together
  // 0x03.
  EXPECT_EQ(faithful.requests()[1].back(), 0x02) << "CAN1's flag from its box";
  EXPECT_EQ(faithful.requests()[2], Payload{0x05});
  EXPECT_TRUE(faithful.session().listen_box(1));
}

struct SaveCase {
  std::string name;
  ConfigRepeaterSetup repeater;
  // Runs on the page before Save. It may call Load, whose read then counts among the requests too.
  std::function<void(PageSession&)> edit;
  bool saved;
  std::optional<Failure> failure;
  std::string message;
  // The first byte of each request in order, 0x05 for a read and 0x06 for a write. A repeat counts
  // again.
  std::vector<std::uint8_t> request_codes;
};

class SaveOutcomeTest : public PageSessionTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SaveOutcomeTest, SaysWhatTheRepeaterHoldsAfterwards) {
  const SaveCase& c = GetParam();
  // The responder works on a copy of the row's setup, so the held bytes and the count of reads
  // start afresh.
  SessionOnLine on_line(ConfigRepeater(c.repeater));
  c.edit(on_line.session());
  const PageResult saved = on_line.session().Save();
  EXPECT_EQ(saved.ok, c.saved);
  EXPECT_EQ(FailureOf(saved), c.failure);
  EXPECT_EQ(saved.text, c.message);
  std::vector<std::uint8_t> codes;
  for (const Payload& request : on_line.requests()) {
    codes.push_back(request[0]);
  }
  EXPECT_EQ(codes, c.request_codes);
}

// Default goes first: it sets every slot, without which Save would refuse, and it would clear a
// box ticked before it.
void DefaultWithListen0(PageSession& session) {
  session.Default();
  session.ClickListen(0);
}

// Save reads (0x05), writes only if something differs (0x06) and reads back (0x05), with up to
// three tries for each. A repeater silent from the start therefore gives 05 05 05 and no write. A
// lost acknowledgement gives 05 06 06 06 05, and the read-back alone decides that the save
// succeeded. After a refusal the read-back still runs, and the message can say that the old
// configuration is in place.
INSTANTIATE_TEST_SUITE_P(
    Cases, SaveOutcomeTest,
    ::testing::Values(
        // The repeater keeps slot 2 at its old codes and drops the listen flag.
        SaveCase{"ReadsBackDifferently",
                 {.stored_view =
                      [](Payload bytes) {
                        // Index 1 is "User BPS 2" in the message. The repeater did store the
                        // written codes 02 02 07 03; only its reply shows the old ones.
                        PutCodes(bytes, 1, {0x0F, 0x03, 0x03, 0x02});
                        bytes[24] = 0x00;
                        return bytes;
                      }},
                 [](PageSession& session) {
                   // The order matters: Default would undo the slot and the click, and SetSlot
                   // puts the boxes back to the record, so the click has to come last.
                   session.Default();
                   // 1000 Kbps at its ninth sample point, 75 %.
                   ASSERT_TRUE(session.SetSlot(1, Table().BitRateCount() - 1, 8));
                   session.ClickListen(0);
                 },
                 false,
                 std::nullopt,
                 "The configuration read back differs from the one written: User BPS 2 reads "
                 "250 Kbps,  75 % (0F 03 03 02), written 1000 Kbps,  75 % (02 02 07 03); CAN0 "
                 "listen mode reads off, written on. Load shows what it holds.",
                 {0x05, 0x06, 0x05}},
        SaveCase{"ReadFirstFails",
                 {.reads_answered = 0},
                 DefaultWithListen0,
                 false,
                 Failure::kNoReply,
                 "Communication failure: no reply from the repeater (the request went out 3 "
                 "times, 200 ms each). Nothing was written.",
                 {0x05, 0x05, 0x05}},
        SaveCase{"Refused",
                 {.write_reply = Payload{0x7F}, .stores = false},
                 DefaultWithListen0,
                 false,
                 Failure::kRefused,
                 "Communication failure: the repeater refused the configuration; it still holds "
                 "the old one.",
                 {0x05, 0x06, 0x05}},
        SaveCase{"ReadBackSilent",
                 {.reads_answered = 1},
                 DefaultWithListen0,
                 false,
                 Failure::kNoReply,
                 "Communication failure: the configuration was acknowledged, but reading it back "
                 "failed (no reply from the repeater (the request went out 3 times, 200 ms "
                 "each)); press Load to see what the repeater holds.",
                 {0x05, 0x06, 0x05, 0x05, 0x05}},
        // Written, but the acknowledgement never came: the read-back shows it is there.
        SaveCase{"AcknowledgementLost",
                 {.write_reply = std::nullopt},
                 DefaultWithListen0,
                 true,
                 std::nullopt,
                 "Success: wrote all six slots (250 Kbps,  75 %) and the listen modes (CAN0 "
                 "listening); the read-back holds them (its acknowledgement was lost on the way).",
                 {0x05, 0x06, 0x06, 0x06, 0x05}},
        SaveCase{"AlreadyHeld",
                 {.held = DefaultPayload()},
                 [](PageSession& session) { session.Default(); },
                 true,
                 std::nullopt,
                 "Success: the repeater already holds this configuration; nothing was written.",
                 {0x05}},
        // Slot 1 runs 250 kbit/s at 75 % by other codes; setting that rate and sample point
        // changes nothing.
        SaveCase{"SameRateOtherCodes",
                 {.held =
                      [] {
                        Payload bytes = DefaultPayload();
                        // Both sets of codes take 192 clock ticks for a bit, counting the one
                        // quantum that CAN puts first: 12 * (1 + 5 + 6 + 4) and 16 * (1 + 4 + 4 +
                        // 3). They sample after 12 of 16 and after 9 of 12 quanta, which is 75 %
                        // both times.
                        PutCodes(bytes, 0, kOther250At75);
                        return bytes;
                      }()},
                 [](PageSession& session) {
                   // Brings the repeater's own codes into the record, so that SetSlot finds the
                   // slot already at the chosen rate and keeps them. This read and the one Save
                   // begins with are the two 0x05 expected; no write follows.
                   ASSERT_TRUE(session.Load().ok);
                   // Looked up from slot 2, which holds the table's codes for this rate and sample
                   // point, while slot 0 holds the others.
                   const std::optional<TablePosition> at =
                       FindInTable(Table(), session.record().slots[2]);
                   ASSERT_TRUE(at);
                   ASSERT_TRUE(session.SetSlot(0, at->rate, at->point));
                 },
                 true,
                 std::nullopt,
                 "Success: the repeater already holds this configuration; nothing was written. "
                 "User BPS 1 already runs 250 Kbps,  75 %; left as it is.",
                 {0x05, 0x05}},
        // The same rate and sample point as codes of their own (the best for a bus): written.
        SaveCase{"SameRateCodesGiven",
                 {.held = DefaultPayload()},
                 [](PageSession& session) {
                   ASSERT_TRUE(session.Load().ok);
                   // Codes given directly are wanted as they are. Unlike SetSlot, this replaces
                   // codes of equal rate and sample point, so Save finds a difference and writes.
                   ASSERT_TRUE(session.SetSlotCodes(
                       0, TimingFromCodes(kOther250At75[0], kOther250At75[1], kOther250At75[2],
                                          kOther250At75[3])));
                 },
                 true,
                 std::nullopt,
                 "Success: wrote User BPS 1 (250 Kbps,  75 %); the read-back holds it.",
                 {0x05, 0x05, 0x06, 0x05}}),
    [](const auto& param_info) { return param_info.param.name; });

// A slot that was neither loaded nor set has no value the operator chose, and writing it would
// overwrite what the repeater holds there.
TEST_F(PageSessionTest, SaveWritesNothingUntilEverySlotWasLoadedOrSet) {
  SessionOnLine on_line(ConfigRepeater({}));
  EXPECT_FALSE(on_line.session().can_save());
  PageResult saved = on_line.session().Save();
  EXPECT_FALSE(saved.ok);
  EXPECT_EQ(saved.text,
            "Nothing was written: User BPS 1, 2, 3, 4, 5 and 6 were never loaded or set. Press "
            "Load first (or set every slot).");
  // Sets five of the six slots, which is not enough: Save must still refuse and name the one left,
  // now in the singular.
  for (int slot = 0; slot < kSlotCount - 1; ++slot) {
    ASSERT_TRUE(on_line.session().SetSlot(slot, 0, 0));
  }
  saved = on_line.session().Save();
  EXPECT_FALSE(saved.ok);
  EXPECT_EQ(saved.text,
            "Nothing was written: User BPS 6 was never loaded or set. Press Load first (or set "
            "every slot).");
  // Neither refused Save sent anything, not even the read that a save begins with.
  EXPECT_TRUE(on_line.requests().empty());
  ASSERT_TRUE(on_line.session().SetSlot(kSlotCount - 1, 0, 0));
  EXPECT_TRUE(on_line.session().can_save());
  EXPECT_TRUE(on_line.session().Save().ok);
  // The one Save that was let through: read, write, read back.
  EXPECT_EQ(on_line.requests().size(), 3U);
}

TEST_F(PageSessionTest, LoadSetsRatesFromCodesAndTheBoxesFromTheFlags) {
  Payload held = DefaultPayload();
  held[24] = 0x03;
  SessionOnLine on_line(ConfigRepeater({.held = held}));
  ASSERT_TRUE(on_line.session().Load().ok);
  // The last slot, from bytes 20 to 23, where a wrong offset between slots would have added up the
  // most.
  EXPECT_EQ(on_line.session().record().slots[5].bit_rate_kbps, 250);
  EXPECT_EQ(on_line.session().record().slots[5].sample_point_pct, 75);
  EXPECT_TRUE(on_line.session().listen_box(0));
  EXPECT_TRUE(on_line.session().listen_box(1));
  // With both boxes ticked, a click on one clears both, so the two are not independent switches.
  on_line.session().ClickListen(1);
  EXPECT_FALSE(on_line.session().listen_box(0));
  EXPECT_FALSE(on_line.session().listen_box(1));
}

TEST_F(PageSessionTest, SetSlotTakesOnlyEntriesOfTheTable) {
  PageSession session(Table());
  ASSERT_TRUE(
      session.SetSlot(0, Table().BitRateCount() - 1, 8));  // 1000 Kbps, the ninth point: 75 %
  // The rate in kbit/s, the sample point in percent and then the four codes as they go on the
  // wire: 02 02 07 03.
  const BitTiming expected{1000, 75, 2, 2, 7, 3};
  EXPECT_EQ(session.record().slots[0], expected);
  // Each row has one index out of range: the slot past either end, the rate past either end, then
  // the sample point. Rate 0 has no fourth point, so point 3 is refused there, though point 8 was
  // fine at the highest rate.
  for (const auto& [slot, rate, point] :
       std::vector<std::tuple<int, int, int>>{{6, 0, 0},
                                              {-1, 0, 0},
                                              {0, Table().BitRateCount(), 0},
                                              {0, -1, 0},
                                              {0, 0, 3},
                                              {0, 0, -1}}) {
    EXPECT_FALSE(session.SetSlot(slot, rate, point)) << slot << " " << rate << " " << point;
  }
  // A refused call must leave its slot as it was, and must not spill into the next one.
  EXPECT_EQ(session.record().slots[0], expected);
  EXPECT_EQ(session.record().slots[1], BitTiming{});
}

TEST_F(PageSessionTest, SetSlotCodesTakesOnlyCodesTheControllerTakes) {
  PageSession session(Table());
  ASSERT_TRUE(session.SetSlotCodes(2, TimingFromCodes(0x0B, 0x04, 0x05, 0x03)));
  // The codes are kept as given, 0x0B as 11, and the rate and sample point are worked out from
  // them.
  EXPECT_EQ(session.record().slots[2], (BitTiming{250, 75, 11, 4, 5, 3}));
  const struct {
    int slot;
    BitTiming codes;
  } refused[] = {
      {6, TimingFromCodes(0x0B, 0x04, 0x05, 0x03)},
      {0, TimingFromCodes(0, 0, 0, 0)},        // seg_a + seg_b below 2, phase 2 code 0
      {0, TimingFromCodes(0x0B, 7, 7, 0)},     // a phase 2 code of 0
      {0, TimingFromCodes(0x0B, 8, 1, 3)},     // a segment code above 7
      {0, TimingFromCodes(0xFF, 0xFF, 0, 1)},  // the codes as bytes, far outside
  };
  // TimingFromCodes builds a value from any codes, valid or not; the check is made by
  // SetSlotCodes.
  for (const auto& c : refused) {
    EXPECT_FALSE(session.SetSlotCodes(c.slot, c.codes)) << CodesText(c.codes);
  }
  EXPECT_EQ(session.record().slots[0], BitTiming{});
}

TEST_F(PageSessionTest, SetAndDefaultPutTheBoxesBackToTheRecord) {
  PageSession session(Table());
  // A click changes the box and not the record. The record still says off, so when SetSlot below
  // puts the boxes back to it, the tick goes.
  session.ClickListen(0);
  ASSERT_TRUE(session.listen_box(0));
  ASSERT_TRUE(session.SetSlot(0, 0, 0));
  EXPECT_FALSE(session.listen_box(0));
  session.ClickListen(1);
  session.Default();
  EXPECT_FALSE(session.listen_box(1));
  EXPECT_EQ(session.record(), DefaultConfig());
}

TEST_F(PageSessionTest, CountersAreComparedByTheCounterModelWithTheConnectionsLastRead) {
  // Captured by reference in the responder, so a change to the array between two reads is a change
  // of the repeater's counters. It is declared first and so outlives the session.
  std::array<std::uint32_t, kCounterCount> values{};
  SessionOnLine on_line([&values](const Payload& request) -> std::optional<Payload> {
    if (request != Payload{0x03}) {
      return std::nullopt;
    }
    Payload reply{0x83};
    for (const std::uint32_t value : values) {
      // Sends the highest byte first: 100 goes out as 00 00 00 64.
      for (int shift = 24; shift >= 0; shift -= 8) {
        reply.push_back(static_cast<std::uint8_t>(value >> shift));
      }
    }
    return Frame(reply);
  });
  PageSession& session = on_line.session();
  // Index 0 is what CAN0 sent and index 1 what it received. The first value is 6 below 2^32, so
  // that the next read passes the end of 32 bits.
  values[0] = 4'294'967'290U;
  values[1] = 100;
  ASSERT_TRUE(session.ReadCounters(10.0).ok);
  EXPECT_FALSE(session.counter_change().has_value()) << "nothing to compare the first read with";
  EXPECT_FALSE(session.bus_reading().has_value());

  values[0] = 5;  // past 2^32 - 1: 11 more
  values[1] = 150;
  // The argument is the time of the read in seconds, here 2 s after the first. 6 up to the wrap
  // and 5 beyond it make 11 sent, or 5.5 a second; 150 - 100 = 50 received make 25.0 a second.
  ASSERT_TRUE(session.ReadCounters(12.0).ok);
  ASSERT_TRUE(session.counter_change().has_value());
  const CounterStep& tx = session.counter_change()->at(0, CounterKind::kTx);
  EXPECT_EQ(tx.change, 11u);
  EXPECT_TRUE(tx.wrapped);
  EXPECT_DOUBLE_EQ(session.counter_change()->at(0, CounterKind::kRx).rate_per_s, 25.0);
  EXPECT_EQ(session.bus_reading()->channels[0].Text(),
            "CAN0: healthy: 25.0 frames/s received, 5.5/s sent, no errors");

  // Taken as a wrap, going from 150 to 20 would mean 4,294,967,166 new frames within a second. It
  // is taken as a restart instead, with the count begun again at zero, so the change is 20 itself.
  values[1] = 20;  // far below: the repeater restarted
  ASSERT_TRUE(session.ReadCounters(13.0).ok);
  EXPECT_TRUE(session.counter_change()->restarted);
  EXPECT_EQ(session.counter_change()->at(0, CounterKind::kRx).change, 20u);
  EXPECT_EQ(session.bus_reading()->Lines().front(), kRestartedText);
}

TEST_F(PageSessionTest, WithoutAPortNothingIsSent) {
  PageSession session(Table());
  const PageResult read = session.ReadCounters();
  EXPECT_FALSE(read.ok);
  EXPECT_EQ(read.text, "Not connected: press Connect (or Demo) first.");
  // No exchange was tried, so there is no link failure to report; the text alone says what to do.
  EXPECT_EQ(read.fault, std::nullopt);
}

class NullProgress final : public UpdateProgress {
 public:
  void SetRange(std::int32_t) override {}
  void SetPosition(std::int32_t) override {}
};

// Runs version 1.3 and acknowledges every request of the update.
std::optional<Payload> AcknowledgeAll(const Payload& request) {
  if (request[0] == 0x01) {
    return Frame({0x81, 1, 3});
  }
  // Accepts by sending the request's code back with the top bit set, so 0x12 is answered with
  // 0x92.
  return Frame({static_cast<std::uint8_t>(request[0] | 0x80)});
}

TEST_F(PageSessionTest, AnUpdateCutOffSaysHowFarItGotAndThatTheLineWent) {
  // The adapter is pulled as the third block goes out.
  SessionOnLine on_line(AcknowledgeAll, [](const Payload& request) {
    // Bytes 3 and 4 are read as the block's offset, high byte first. The first two blocks cover
    // 1,024 bytes, so the third is the first one to start there, and 1,024 is also the count in
    // the message.
    return request[0] == 0x12 && ((request[3] << 8) | request[4]) >= 1024;
  });
  NullProgress progress;
  // Only the image is given, with no manifest or digest to hold it against.
  const PageUpdate ended = on_line.session().Update({FirmwareImage()}, {}, progress);
  EXPECT_EQ(ended.update.outcome, CheckedUpdateOutcome::kTransferFailed);
  EXPECT_FALSE(ended.ended.ok);
  EXPECT_EQ(FailureOf(ended.ended), Failure::kLineLost);
  EXPECT_EQ(ended.ended.text,
            "Communication failure: the port has gone (unplugged?): Input/output error. The "
            "update stopped after 1,024 of 13,597 bytes: the repeater holds an incomplete image "
            "that it was never told is complete, so it still runs its present firmware. Run "
            "update again: it starts from the beginning.");
}

Payload Bytes(std::string_view text) {
  return Payload(text.begin(), text.end());
}

struct ImageCase {
  std::string name;
  Payload image;
  // The operator's choice to send a file even though it looks like another format.
  bool write_foreign;
  CheckedUpdateOutcome outcome;
  std::string message;  // its start
};

class ImageAcceptanceTest : public PageSessionTest,
                            public ::testing::WithParamInterface<ImageCase> {};

TEST_P(ImageAcceptanceTest, RefusedImagesAreNotSent) {
  const ImageCase& c = GetParam();
  SessionOnLine on_line(AcknowledgeAll);
  NullProgress progress;
  const PageUpdate ended =
      on_line.session().Update({c.image}, {.write_foreign = c.write_foreign}, progress);
  EXPECT_EQ(ended.update.outcome, c.outcome);
  EXPECT_EQ(ended.ended.ok, ended.update.succeeded());
  // Only the start is compared, because some rows leave out the end of the message, such as the
  // version reported after the update.
  EXPECT_EQ(ended.ended.text.substr(0, c.message.size()), c.message) << ended.ended.text;
  // A refused image leaves the line silent: the check comes before the first request, even before
  // the one for the version.
  EXPECT_EQ(on_line.requests().empty(), c.outcome == CheckedUpdateOutcome::kImageRefused);
  // Refusing a file is no fault of the link, so it carries none, just like a success.
  EXPECT_EQ(ended.ended.fault, std::nullopt);
}

// The length is given because the text holds NUL bytes, and a view made from the literal alone
// would end at the first. 8 bytes of signature, 4 of length and the 4 letters IHDR make the 16
// bytes that the written case reports.
const Payload kPng = Bytes(std::string_view("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16));
// Lines of 43 and 11 characters, each with CR and LF, make 45 + 13 = 58 bytes, the number in the
// message when it is written anyway.
const Payload kIntelHex = Bytes(":10010000214601360121470136007EFE09D2190140\r\n:00000001FF\r\n");

INSTANTIATE_TEST_SUITE_P(
    Cases, ImageAcceptanceTest,
    ::testing::Values(
        ImageCase{"Empty",
                  {},
                  true,
                  CheckedUpdateOutcome::kImageRefused,
                  "The image is empty (a firmware image holds 1 byte to 16 MiB). Nothing was "
                  "sent."},
        ImageCase{"Png", kPng, false, CheckedUpdateOutcome::kImageRefused,
                  "This file looks like a PNG picture, not a raw firmware image: pick the "
                  "repeater's raw firmware image (a .bin file). Nothing was sent."},
        ImageCase{"IntelHex", kIntelHex, false, CheckedUpdateOutcome::kImageRefused,
                  "This file looks like an Intel HEX file, not a raw firmware image: make a raw "
                  "image with: objcopy -I ihex -O binary IN.hex OUT.bin. Nothing was sent."},
        // The operator's second confirmation: written as it is.
        ImageCase{"PngWrittenAnyway", kPng, true, CheckedUpdateOutcome::kComplete,
                  "Update complete: 16 bytes written and accepted. The repeater now reports "
                  "Version 1.3."},
        ImageCase{"IntelHexWrittenAnyway", kIntelHex, true, CheckedUpdateOutcome::kComplete,
                  "Update complete: 58 bytes written and accepted."},
        ImageCase{"RawImage", Payload(FirmwareImage().begin(), FirmwareImage().end()), false,
                  CheckedUpdateOutcome::kComplete, "Update complete: 13,597 bytes written"}),
    [](const auto& param_info) { return param_info.param.name; });

// A repeater that runs `version` until an update ends, and `after` from then on.
Responder RunsUntilUpdated(FirmwareVersion version, FirmwareVersion after) {
  // Shared so that every copy of the responder sees the new version once the update has ended.
  auto runs = std::make_shared<FirmwareVersion>(version);
  return [runs, after](const Payload& request) {
    if (request[0] == 0x01) {
      return Frame(
          {0x81, static_cast<std::uint8_t>(runs->major), static_cast<std::uint8_t>(runs->minor)});
    }
    // The version changes as the end request comes in. A read before the update still gives the
    // old version, and the read after it gives the new one.
    if (request[0] == kCmdEndUpdate) {
      *runs = after;
    }
    return Frame({static_cast<std::uint8_t>(request[0] | 0x80)});
  };
}

struct ManifestCase {
  std::string name;
  FirmwareVersion runs;
  FirmwareVersion after;
  UpdateChoices choices;
  bool damaged;  // the digest given is another file's
  CheckedUpdateOutcome outcome;
  std::string message;
  // The damaged case stops before the version is read, so there the session still shows the
  // default value.
  FirmwareVersion version;  // what the session shows afterwards
};

class ManifestUpdateTest : public PageSessionTest,
                           public ::testing::WithParamInterface<ManifestCase> {};

// The page's choices reach the checked update: the digest against the manifest before anything is
// sent, a dry run that only reads the version, the operator's say on the same or an older version.
TEST_P(ManifestUpdateTest, TheManifestDecidesWhatIsWritten) {
  const ManifestCase& c = GetParam();
  SessionOnLine on_line(RunsUntilUpdated(c.runs, c.after));
  // Computed from the image itself, so that manifest and image agree. In the damaged case only the
  // digest handed over differs, and the refusal can come from that comparison alone.
  const std::string digest = Sha256Hex(FirmwareImage());
  // The carried image with its manifest (version 1.4) and the digest the page gives.
  const UpdateImage image{
      FirmwareImage(),
      ImageManifest{
          "repeater-1.4.bin", {1, 4}, static_cast<std::int64_t>(FirmwareImage().size()), digest},
      c.damaged ? std::string(64, '0') : digest};
  NullProgress progress;
  const PageUpdate ended = on_line.session().Update(image, c.choices, progress);
  const CheckedUpdateResult& result = ended.update;
  EXPECT_EQ(result.outcome, c.outcome);
  EXPECT_EQ(ended.ended.text, c.message);
  EXPECT_EQ(on_line.session().version(), c.version);
  // The result must hold a transfer exactly when a begin request went out. A dry run, a skipped
  // version and a refused downgrade have neither.
  const bool began =
      std::any_of(on_line.requests().begin(), on_line.requests().end(),
                  [](const Payload& request) { return request[0] == kCmdBeginUpdate; });
  EXPECT_EQ(began, result.transfer.has_value());
  // Only the damaged image is stopped before the version is asked for; the other rows at least
  // read it.
  EXPECT_EQ(on_line.requests().empty(), c.damaged);
}

const std::string kWritten = "Update complete: 13,597 bytes written and accepted. ";

INSTANTIATE_TEST_SUITE_P(
    Cases, ManifestUpdateTest,
    ::testing::Values(
        ManifestCase{"Upgrade",
                     {1, 3},
                     {1, 4},
                     {},
                     false,
                     CheckedUpdateOutcome::kComplete,
                     kWritten + "The repeater now reports Version 1.4.",
                     {1, 4}},
        ManifestCase{"Damaged",
                     {1, 3},
                     {1, 4},
                     {},
                     true,
                     CheckedUpdateOutcome::kImageRefused,
                     "The image has SHA-256 " + std::string(64, '0') + ", the manifest says " +
                         Sha256Hex(FirmwareImage()) +
                         ": the file is not the image the manifest describes (a damaged "
                         "copy?). Nothing was sent.",
                     {}},
        ManifestCase{"WrongVersionAfter",
                     {1, 3},
                     {1, 3},
                     {},
                     false,
                     CheckedUpdateOutcome::kWrongVersionAfter,
                     "13,597 bytes written and accepted. The repeater reports version 1.3 after "
                     "the update, not 1.4.",
                     {1, 3}},
        ManifestCase{"Planned",
                     {1, 3},
                     {1, 4},
                     {.dry_run = true},
                     false,
                     CheckedUpdateOutcome::kPlanned,
                     "Dry run: nothing was written.",
                     {1, 3}},
        ManifestCase{"SameVersionSkipped",
                     {1, 4},
                     {1, 4},
                     {},
                     false,
                     CheckedUpdateOutcome::kSkipped,
                     "The repeater already runs version 1.4; nothing was written.",
                     {1, 4}},
        ManifestCase{"SameVersionWrittenAgain",
                     {1, 4},
                     {1, 4},
                     {.rewrite_same_version = true},
                     false,
                     CheckedUpdateOutcome::kComplete,
                     kWritten + "The repeater now reports Version 1.4.",
                     {1, 4}},
        ManifestCase{"DowngradeRefused",
                     {1, 5},
                     {1, 4},
                     {},
                     false,
                     CheckedUpdateOutcome::kDowngradeRefused,
                     "The repeater runs version 1.5, newer than the image's 1.4; nothing was "
                     "written (allow a downgrade to write it).",
                     {1, 5}},
        ManifestCase{"DowngradeAllowed",
                     {1, 5},
                     {1, 4},
                     {.allow_downgrade = true},
                     false,
                     CheckedUpdateOutcome::kComplete,
                     kWritten + "The repeater now reports Version 1.4.",
                     {1, 4}}),
    [](const auto& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace tarvel::web
