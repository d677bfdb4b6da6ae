/*
 * Runs RunFirmwareUpdate against a scripted repeater and checks both the request payloads that
 * went out and the progress calls that came back. A test picks an UpdateScript, UpdateResponder
 * turns it into a reply for each request, and RecordedProgress keeps range, position and stage
 * calls as one ordered list. The order under test is begin, blocks of up to 512 bytes by rising
 * offset, then end, where a failed exchange ends the run. Further tests cover stopping, rejected
 * sizes and percentage rounding.
 */
#include "device/firmware_update.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "device/crc16.h"
#include "device/firmware_image.h"
#include "scripted_repeater.h"

namespace tarvel {
namespace {

using testing::Payload;
using testing::ScriptedRepeater;

// Records the progress calls as text, in order: "range N", "pos N", "stage block", "stage image",
// "stage complete", "stage failed".
class RecordedProgress : public UpdateProgress {
 public:
  void SetRange(std::int32_t image_bytes) override {
    calls.push_back("range " + std::to_string(image_bytes));
  }
  void SetPosition(std::int32_t acknowledged_bytes) override {
    calls.push_back("pos " + std::to_string(acknowledged_bytes));
  }
  // Stages share one list with the positions, so tests can check that "pos 512" comes before
  // "stage block".
  void Reached(UpdateStage stage) override {
    switch (stage) {
      case UpdateStage::kBlockWritten:
        calls.push_back("stage block");
        break;
      case UpdateStage::kImageWritten:
        calls.push_back("stage image");
        break;
      case UpdateStage::kComplete:
        calls.push_back("stage complete");
        break;
      case UpdateStage::kFailed:
        calls.push_back("stage failed");
        break;
    }
  }
  std::vector<std::string> calls;
};

// A repeater that acknowledges every update command except those the test picks: the block at
// silent_block_offset gets no reply, and refuse_end answers EndUpdate with a wrong code.
struct UpdateScript {
  bool silent_begin = false;
  std::optional<std::uint32_t> silent_block_offset;
  // The block at this offset is answered with 0x91, the acknowledgement of a begin request. Offset
  // 0 is a valid choice, so an empty optional means no block.
  std::optional<std::uint32_t> wrong_code_block_offset;
  bool refuse_end = false;
};

UpdateScript SilentBegin() {
  UpdateScript script;
  script.silent_begin = true;
  return script;
}
UpdateScript SilentBlockAt(std::uint32_t offset) {
  UpdateScript script;
  script.silent_block_offset = offset;
  return script;
}
UpdateScript WrongCodeBlockAt(std::uint32_t offset) {
  UpdateScript script;
  script.wrong_code_block_offset = offset;
  return script;
}
UpdateScript RefusedEnd() {
  UpdateScript script;
  script.refuse_end = true;
  return script;
}

// Reads bytes 1 to 4 as a big-endian offset: 00 00 14 00 gives 0x1400, which is 5120. Each byte is
// widened to 32 unsigned bits before its shift, since a plain byte would be promoted to signed int
// and a shift by 24 could reach the sign bit. The request must hold at least five bytes, as the
// indexing is unchecked.
std::uint32_t OffsetOf(const Payload& block_request) {
  return (std::uint32_t{block_request[1]} << 24) | (std::uint32_t{block_request[2]} << 16) |
         (std::uint32_t{block_request[3]} << 8) | std::uint32_t{block_request[4]};
}

// The script is copied into the lambda, so the responder stays usable after this call returns.
// Returning nullopt means silence; an acknowledgement is the request code with its top bit set,
// 0x12 becoming 0x92.
testing::Responder UpdateResponder(UpdateScript script) {
  return [script](const Payload& request) -> std::optional<Payload> {
    switch (request.at(0)) {
      case 0x11:
        if (script.silent_begin) {
          return std::nullopt;
        }
        return Payload{0x91};
      case 0x12:
        // Comparing an optional with a plain value is false when the optional is empty, so a
        // default script acknowledges every block. Silence is tested before the wrong code and
        // wins if both name the same offset.
        if (script.silent_block_offset == OffsetOf(request)) {
          return std::nullopt;
        }
        if (script.wrong_code_block_offset == OffsetOf(request)) {
          return Payload{0x91};
        }
        return Payload{0x92};
      case 0x13:
        return Payload{script.refuse_end ? std::uint8_t{0x7F} : std::uint8_t{0x93}};
      default:
        return std::nullopt;
    }
  };
}

// The progress calls of a run that went through all blocks of an image of `bytes` length.
std::vector<std::string> FullRunCalls(std::int32_t bytes) {
  std::vector<std::string> calls{"range " + std::to_string(bytes)};
  // The strict comparison leaves the last block to the lines after the loop, even when it is full.
  // For 1024 the loop adds just offset 512, then "pos 1024" is followed by "stage image" with no
  // "stage block"; for 1 to 512 the loop does not run.
  for (std::int32_t offset = 512; offset < bytes; offset += 512) {
    calls.push_back("pos " + std::to_string(offset));
    calls.push_back("stage block");
  }
  calls.push_back("pos " + std::to_string(bytes));
  calls.push_back("stage image");
  return calls;
}

TEST(FirmwareUpdate, CarriedImageGoesOutInTwentySevenBlocks) {
  ScriptedRepeater repeater(UpdateResponder({}));
  RecordedProgress progress;
  const auto image = FirmwareImage();
  ASSERT_EQ(RunFirmwareUpdate(repeater.port(), image, progress).outcome, UpdateOutcome::kComplete);

  const std::vector<Payload>& requests = repeater.requests();
  ASSERT_EQ(requests.size(), 29U);  // begin, 27 blocks, end
  const std::uint16_t crc = Crc16(image);
  // 0x0000351D is 13,597, the image length in four big-endian bytes; the CRC of the whole image
  // follows with its high byte first.
  EXPECT_EQ(requests.front(),
            (Payload{0x11, 0x00, 0x00, 0x35, 0x1D, static_cast<std::uint8_t>(crc >> 8),
                     static_cast<std::uint8_t>(crc & 0xFF)}));
  Payload received;
  for (std::size_t i = 1; i <= 27; ++i) {
    const Payload& block = requests[i];
    ASSERT_EQ(block.at(0), 0x12);
    const std::uint32_t offset = OffsetOf(block);
    const std::size_t length = (std::size_t{block.at(5)} << 8) | block.at(6);
    EXPECT_EQ(offset, 512 * (i - 1)) << "block " << i;
    // The 26 full blocks cover 13,312 bytes, which leaves 13,597 - 13,312 = 285 for the last one.
    EXPECT_EQ(length, i < 27 ? 512U : 285U) << "block " << i;
    ASSERT_EQ(block.size(), 7 + length);
    received.insert(received.end(), block.begin() + 7, block.end());
  }
  EXPECT_EQ(received, Payload(image.begin(), image.end()));
  EXPECT_EQ(requests.back(), Payload{0x13});

  // The percentages the window shows after each full block of 13,597 bytes.
  const std::vector<int> percents{3,  7,  11, 15, 18, 22, 26, 30, 33, 37, 41, 45, 48,
                                  52, 56, 60, 64, 67, 71, 75, 79, 82, 86, 90, 94, 97};
  std::vector<std::string> expected{"range 13597"};
  for (std::size_t block = 0; block < percents.size(); ++block) {
    const auto position = static_cast<std::int32_t>(512 * (block + 1));
    expected.push_back("pos " + std::to_string(position));
    expected.push_back("stage block");
    EXPECT_EQ(DownloadPercent(position, 13'597), percents[block]) << "block " << block;
  }
  expected.insert(expected.end(), {"pos 13597", "stage image", "stage complete"});
  EXPECT_EQ(progress.calls, expected);
}

struct FailureCase {
  std::string name;
  UpdateScript script;
  UpdateOutcome outcome;
  std::vector<std::string> last_calls;  // the tail of the progress calls
  std::size_t distinct_requests;        // begin, blocks and end that went out, retries folded
  std::optional<std::string> no_call;   // a call that must not have happened
};

class UpdateFailureTest : public ::testing::TestWithParam<FailureCase> {};

// Checks the result against the recorded calls as well as against the case: the acknowledged count
// must equal the last "pos" value, or 0 if there was none.
TEST_P(UpdateFailureTest, StopsAtTheFirstFailedExchange) {
  const FailureCase& c = GetParam();
  ScriptedRepeater repeater(UpdateResponder(c.script));
  RecordedProgress progress;
  const UpdateResult result = RunFirmwareUpdate(repeater.port(), FirmwareImage(), progress);
  EXPECT_EQ(result.outcome, c.outcome);
  // What the result says was acknowledged is where the bar stopped.
  std::int32_t last_position = 0;
  for (const std::string& call : progress.calls) {
    if (call.starts_with("pos ")) {
      last_position = std::stoi(call.substr(4));
    }
  }
  EXPECT_EQ(result.acknowledged_bytes, last_position);

  // Must be fatal: with fewer calls than expected, the iterator below would be moved to before
  // begin().
  ASSERT_GE(progress.calls.size(), c.last_calls.size());
  const std::vector<std::string> tail(
      progress.calls.end() - static_cast<std::ptrdiff_t>(c.last_calls.size()),
      progress.calls.end());
  EXPECT_EQ(tail, c.last_calls);
  if (c.no_call) {
    EXPECT_EQ(std::count(progress.calls.begin(), progress.calls.end(), *c.no_call), 0);
  }
  // Fold the three sends of a silent exchange, then check that nothing followed the failure.
  std::vector<Payload> distinct;
  // Folds equal neighbours only. Successive blocks differ in their offset bytes, so two blocks are
  // never merged, even if their data is the same.
  for (const Payload& request : repeater.requests()) {
    if (distinct.empty() || distinct.back() != request) {
      distinct.push_back(request);
    }
  }
  EXPECT_EQ(distinct.size(), c.distinct_requests);
}

// "range 13597" is absent when begin fails and present when block 0 fails, so the range is
// reported once begin is acknowledged. Offset 13,312 is 26 * 512, the 27th block, so that case
// counts 1 + 27 requests although the last one got no reply.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateFailureTest,
    ::testing::Values(FailureCase{"BeginSilent",
                                  SilentBegin(),
                                  UpdateOutcome::kBeginFailed,
                                  {"stage failed"},
                                  1,
                                  "range 13597"},
                      // Offset 5,120 is the eleventh block: the bar stays at 5,120.
                      FailureCase{"BlockAt5120Silent",
                                  SilentBlockAt(5120),
                                  UpdateOutcome::kBlockFailed,
                                  {"pos 5120", "stage block", "stage failed"},
                                  1 + 11,
                                  "pos 5632"},
                      FailureCase{"FirstBlockWrongCode",
                                  WrongCodeBlockAt(0),
                                  UpdateOutcome::kBlockFailed,
                                  {"range 13597", "stage failed"},
                                  1 + 1,
                                  std::nullopt},
                      FailureCase{"LastBlockSilent",
                                  SilentBlockAt(13312),
                                  UpdateOutcome::kBlockFailed,
                                  {"pos 13312", "stage block", "stage failed"},
                                  1 + 27,
                                  "stage image"},
                      FailureCase{"EndRefused",
                                  RefusedEnd(),
                                  UpdateOutcome::kEndFailed,
                                  {"pos 13597", "stage image", "stage failed"},
                                  1 + 27 + 1,
                                  "stage complete"}),
    [](const auto& param_info) { return param_info.param.name; });

TEST(FirmwareUpdate, SilentBlockIsTriedThreeTimesThenNothingMore) {
  ScriptedRepeater repeater(UpdateResponder(SilentBlockAt(5120)));
  RecordedProgress progress;
  RunFirmwareUpdate(repeater.port(), FirmwareImage(), progress);
  // Begin takes index 0 and the ten acknowledged blocks, offsets 0 to 4608, take 1 to 10. The
  // three sends of the block at 5120 are therefore at 11 to 13, and the exact total of 14 rules
  // out an end request or a later block.
  ASSERT_EQ(repeater.requests().size(), 1U + 10U + 3U);
  for (std::size_t i = 11; i < 14; ++i) {
    EXPECT_EQ(OffsetOf(repeater.requests()[i]), 5120U);
  }
}

struct LengthCase {
  std::int32_t bytes;
  std::vector<std::size_t> block_lengths;
};

class UpdateLengthTest : public ::testing::TestWithParam<LengthCase> {};

TEST_P(UpdateLengthTest, DerivesBlocksAndProgressFromTheImageLength) {
  const LengthCase& c = GetParam();
  Payload image(static_cast<std::size_t>(c.bytes));
  for (std::size_t i = 0; i < image.size(); ++i) {
    image[i] = static_cast<std::uint8_t>(i * 7 + 3);
  }
  ScriptedRepeater repeater(UpdateResponder({}));
  RecordedProgress progress;
  ASSERT_EQ(RunFirmwareUpdate(repeater.port(), image, progress).outcome, UpdateOutcome::kComplete);

  const auto& requests = repeater.requests();
  ASSERT_EQ(requests.size(), c.block_lengths.size() + 2);
  const auto length = static_cast<std::uint32_t>(c.bytes);
  EXPECT_EQ(
      requests.front(),
      (Payload{0x11, static_cast<std::uint8_t>(length >> 24),
               static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 8),
               static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(Crc16(image) >> 8),
               static_cast<std::uint8_t>(Crc16(image) & 0xFF)}));
  for (std::size_t i = 0; i < c.block_lengths.size(); ++i) {
    EXPECT_EQ(requests[i + 1].size(), 7 + c.block_lengths[i]) << "block " << i;
  }
  std::vector<std::string> expected = FullRunCalls(c.bytes);
  expected.push_back("stage complete");
  EXPECT_EQ(progress.calls, expected);
}

// The lengths lie at and beside multiples of 512, where an extra empty block or a lost last byte
// would show: 1024 must give two blocks, 1025 a third with one byte.
INSTANTIATE_TEST_SUITE_P(Lengths, UpdateLengthTest,
                         ::testing::Values(LengthCase{1, {1}}, LengthCase{511, {511}},
                                           LengthCase{512, {512}}, LengthCase{513, {512, 1}},
                                           LengthCase{1024, {512, 512}},
                                           LengthCase{1025, {512, 512, 1}}),
                         [](const auto& param_info) {
                           return "Bytes" + std::to_string(param_info.param.bytes);
                         });

// Asks to stop once `blocks_before_stop` blocks have been acknowledged.
class StoppingProgress : public RecordedProgress {
 public:
  explicit StoppingProgress(int blocks_before_stop) : blocks_left_(blocks_before_stop) {}
  // Relies on being asked once before each block. With 10, the first ten calls see 10 down to 1
  // and return false; the eleventh sees 0 and stops the update. With 0 the first call already
  // stops it.
  bool StopRequested() override { return blocks_left_-- <= 0; }

 private:
  int blocks_left_;
};

TEST(FirmwareUpdate, StopRequestEndsBeforeTheNextBlock) {
  // Stopping before the first, a middle and the last (short) block of the 27.
  for (const int blocks_sent : {0, 10, 26}) {
    ScriptedRepeater repeater(UpdateResponder({}));
    StoppingProgress progress(blocks_sent);
    EXPECT_EQ(RunFirmwareUpdate(repeater.port(), FirmwareImage(), progress).outcome,
              UpdateOutcome::kStopped);
    // BeginUpdate and the blocks before the stop; no EndUpdate.
    ASSERT_EQ(repeater.requests().size(), 1U + static_cast<std::size_t>(blocks_sent));
    EXPECT_EQ(repeater.requests().back()[0], blocks_sent == 0 ? 0x11 : 0x12);
    // The stop adds no stage call of its own, so the list still ends with what the last
    // acknowledged request reported.
    EXPECT_EQ(progress.calls.back(), blocks_sent == 0 ? "range 13597" : "stage block");
    if (blocks_sent > 0) {
      EXPECT_EQ(progress.calls.end()[-2], "pos " + std::to_string(blocks_sent * 512));
    }
  }
}

// The sizes just outside the accepted range must be refused before begin is sent, and progress
// must not even see a range.
TEST(FirmwareUpdate, EmptyOrOversizedImageSendsAndReportsNothing) {
  for (const std::size_t bytes : {std::size_t{0}, std::size_t{kMaxImageBytes} + 1}) {
    const Payload image(bytes, 0x5A);
    ScriptedRepeater repeater(UpdateResponder({}));
    RecordedProgress progress;
    EXPECT_EQ(RunFirmwareUpdate(repeater.port(), image, progress).outcome,
              UpdateOutcome::kImageRejected)
        << bytes;
    EXPECT_TRUE(repeater.requests().empty()) << bytes;
    EXPECT_TRUE(progress.calls.empty()) << bytes;
  }
}

// Truncation keeps an unfinished image below 100: 512 of 513 bytes shows 99. A total of 0 gives 0
// instead of a division by zero.
TEST(FirmwareUpdate, PercentIsTruncatedTowardZero) {
  EXPECT_EQ(DownloadPercent(512, 13'597), 3);      // 3.77
  EXPECT_EQ(DownloadPercent(13'312, 13'597), 97);  // 97.9
  EXPECT_EQ(DownloadPercent(512, 513), 99);        // 99.8
  EXPECT_EQ(DownloadPercent(512, 1024), 50);
  EXPECT_EQ(DownloadPercent(0, 0), 0);
}

}  // namespace
}  // namespace tarvel
