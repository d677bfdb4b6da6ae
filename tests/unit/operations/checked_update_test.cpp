/*
 * Runs whole firmware updates against a scripted repeater and checks which requests go out, how
 * far the transfer gets and how the run is judged. The image is accepted or refused before any
 * request; then the version is read, which can end the run as skipped, refused, planned or
 * declined. Only after that come begin, the blocks, end and a second version read. The repeater
 * fixture keeps its own state and clock, so it can go silent at a chosen step and change its
 * version once the update ends.
 */
#include "operations/checked_update.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "device/command_codes.h"
#include "device/firmware_image.h"
#include "operations/image_signature.h"
#include "scripted_repeater.h"

namespace tarvel {
namespace {

using std::chrono::milliseconds;
using testing::Payload;
using testing::RequestCodes;
using testing::ScriptedRepeater;

// Progress that ignores the position and can ask for a stop after a set number of blocks.
class NullProgress final : public UpdateProgress {
 public:
  void SetRange(std::int32_t) override {}
  void SetPosition(std::int32_t) override {}
  bool StopRequested() override {
    // The count grows only when a limit is set, because the left side is tested first. With a
    // limit of 1 the first question compares 0 with 1 and goes on; the second compares 1 with 1
    // and stops.
    return stop_after_blocks >= 0 && blocks_asked++ >= stop_after_blocks;
  }
  int stop_after_blocks = -1;  // -1: never stops
  int blocks_asked = 0;
};

// A repeater that runs version 1.3 until an update ends, then `after`; `fails` names the request
// (code, and for blocks the offset) it never answers.
struct UpdatingRepeater {
  FirmwareVersion before{1, 3};
  FirmwareVersion after{1, 4};
  // Empty means no request is ignored, since an empty optional never equals a code.
  std::optional<std::uint8_t> silent_code = std::nullopt;
  // Looked at only when silent_code is the block request; other codes are ignored whatever the
  // offset.
  std::uint32_t silent_offset = 0;
  bool silent_after = false;  // the version request after the update goes unanswered
  bool ended = false;
  // Simulated time, moved only by requests, so that durations come out exact.
  std::chrono::steady_clock::time_point clock{};

  // The script captures this object by pointer, so the object must stay in place and outlive the
  // repeater made from it.
  ScriptedRepeater Make() {
    return ScriptedRepeater([this](const Payload& request) -> std::optional<Payload> {
      // Time moves before the choice to stay silent, so an unanswered request costs time too.
      clock += milliseconds(5);  // every request costs the same time
      const std::uint8_t code = request[0];
      // A block request carries its offset in bytes 1 to 4, highest byte first: offset 512 arrives
      // as 0, 0, 2, 0. Comparing it lets one block fail while the blocks before it are
      // acknowledged.
      if (silent_code == code &&
          (code != kCmdWriteUpdateBlock || ((std::uint32_t{request[1]} << 24) | (request[2] << 16) |
                                            (request[3] << 8) | request[4]) == silent_offset)) {
        return std::nullopt;
      }
      if (code == kCmdReadFirmwareVersion) {
        // Silence starts only after the end request, so the first version read still succeeds and
        // the update gets under way.
        if (ended && silent_after) {
          return std::nullopt;
        }
        const FirmwareVersion v = ended ? after : before;
        return Payload{0x81, static_cast<std::uint8_t>(v.major),
                       static_cast<std::uint8_t>(v.minor)};
      }
      // Reached only if the end request is not the silent one, so a lost end leaves the repeater
      // on its old version.
      if (code == kCmdEndUpdate) {
        ended = true;
      }
      // Every other request gets a bare acknowledgement: its own code with the top bit set.
      return Payload{static_cast<std::uint8_t>(code | 0x80)};
    });
  }
};

// The PNG signature and the start of its header chunk, 16 bytes in all, which is why the forced
// case expects 16 acknowledged bytes.
const Payload kPng{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 0x0D, 'I', 'H', 'D', 'R'};
// Three blocks of bytes 0, 1, 2, ...: no kind of file that the acceptance knows.
const Payload kImage = [] {
  // Blocks start at offsets 0, 512 and 1024, so 1300 bytes give two full blocks and a last one of
  // 276.
  Payload image(1300);
  for (std::size_t i = 0; i < image.size(); ++i) {
    image[i] = static_cast<std::uint8_t>(i);
  }
  return image;
}();

// The manifest of kImage as version `version`.
ImageManifest ManifestOf(FirmwareVersion version) {
  // Size and digest are taken from kImage whatever image a case sends, so a changed or shortened
  // image cannot match.
  return {"image.bin", version, static_cast<std::int64_t>(kImage.size()), Sha256Hex(kImage)};
}

const Payload kFlippedBit = [] {
  Payload image = kImage;
  // One changed bit leaves the size at 1300, so only the digest can tell this image from the one
  // in the manifest.
  image[700] ^= 0x10;
  return image;
}();

// One run: the image, the repeater's behaviour and the options, followed by everything expected of
// the result.
struct UpdateCase {
  std::string name;
  Payload image;
  UpdatingRepeater repeater;
  CheckedUpdateOptions options;   // image set from the case's
  std::optional<bool> confirmed;  // the answer to the confirmation; nothing: not asked
  CheckedUpdateOutcome outcome;
  // Request codes in order. The three blocks of a whole transfer stand as a single entry, so this
  // shows the stages reached and not the number of blocks.
  std::vector<int> exchanges;
  // Bytes the repeater confirmed. A lost second block leaves 512, while a lost end still leaves
  // all 1300.
  std::int32_t acknowledged;
  // Not the same as "an image was written": a dry run and a skipped update succeed without sending
  // a block.
  bool succeeded;
};

class CheckedUpdateTest : public ::testing::TestWithParam<UpdateCase> {};

TEST_P(CheckedUpdateTest, EachStepDecidesWhatIsSentNext) {
  // A copy, because the parameter is const and the running script changes the repeater's state.
  UpdateCase c = GetParam();
  ScriptedRepeater repeater = c.repeater.Make();
  CheckedUpdateOptions options = c.options;
  options.image = c.image;
  // The front end hashes the bytes it is about to send.
  options.image_sha256 = Sha256Hex(c.image);
  // Stays empty until the callback runs, which proves below that the question was asked and which
  // version it was given.
  std::optional<FirmwareVersion> asked_with;
  // Without an answer in the case no callback is set, and the update goes ahead without asking.
  if (c.confirmed) {
    options.confirm = [&](const FirmwareVersion& before) {
      asked_with = before;
      return *c.confirmed;
    };
  }
  NullProgress progress;
  const CheckedUpdateResult result = RunCheckedUpdate(repeater.port(), options, progress);
  EXPECT_EQ(result.outcome, c.outcome);
  EXPECT_EQ(RequestCodes(repeater.requests()), c.exchanges);
  EXPECT_EQ(result.acknowledged_bytes(), c.acknowledged);
  EXPECT_EQ(result.succeeded(), c.succeeded);
  if (c.confirmed) {
    ASSERT_TRUE(asked_with.has_value());
    // The operator must be shown the version read from the unit before the update, not the one to
    // come.
    EXPECT_EQ(*asked_with, (FirmwareVersion{1, 3}));
  }
}

constexpr int kVersion = kCmdReadFirmwareVersion;
constexpr int kBegin = kCmdBeginUpdate;
constexpr int kBlock = kCmdWriteUpdateBlock;
constexpr int kEnd = kCmdEndUpdate;

// A full run: the version, the transfer's three stages, and the version again to see what the unit
// now runs.
const std::vector<int> kWhole{kVersion, kBegin, kBlock, kEnd, kVersion};
constexpr auto kComplete = CheckedUpdateOutcome::kComplete;
constexpr auto kRefused = CheckedUpdateOutcome::kImageRefused;
constexpr auto kFailed = CheckedUpdateOutcome::kTransferFailed;
constexpr auto kAfterFailed = CheckedUpdateOutcome::kVersionAfterFailed;

// Refused images expect an empty exchange list, since the image is judged before the unit is
// contacted. With a manifest the unit's 1.3 decides: 1.3 is skipped, 1.2 is refused as a
// downgrade, and both go through when the matching option is set. Version parts compare as
// numbers, so 1.10 is newer than 1.3 and is sent; as the unit then reports 1.4, that run ends with
// the wrong version.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckedUpdateTest,
    ::testing::Values(
        UpdateCase{"Complete", kImage, {}, {}, true, kComplete, kWhole, 1300, true},
        UpdateCase{"EmptyImage", {}, {}, {}, std::nullopt, kRefused, {}, 0, false},
        UpdateCase{"ForeignImage", kPng, {}, {}, std::nullopt, kRefused, {}, 0, false},
        UpdateCase{
            "ForeignImageForced", kPng, {}, {.force = true}, true, kComplete, kWhole, 16, true},
        UpdateCase{"NoVersionBefore",
                   kImage,
                   UpdatingRepeater{.silent_code = kCmdReadFirmwareVersion},
                   {},
                   std::nullopt,
                   CheckedUpdateOutcome::kVersionBeforeFailed,
                   {kVersion},
                   0,
                   false},
        UpdateCase{"DryRun",
                   kImage,
                   {},
                   {.dry_run = true},
                   std::nullopt,
                   CheckedUpdateOutcome::kPlanned,
                   {kVersion},
                   0,
                   true},
        UpdateCase{"Declined",
                   kImage,
                   {},
                   {},
                   false,
                   CheckedUpdateOutcome::kDeclined,
                   {kVersion},
                   0,
                   false},
        UpdateCase{"BeginFails",
                   kImage,
                   UpdatingRepeater{.silent_code = kCmdBeginUpdate},
                   {},
                   std::nullopt,
                   kFailed,
                   {kVersion, kBegin},
                   0,
                   false},
        UpdateCase{"SecondBlockFails",
                   kImage,
                   UpdatingRepeater{.silent_code = kCmdWriteUpdateBlock, .silent_offset = 512},
                   {},
                   std::nullopt,
                   kFailed,
                   {kVersion, kBegin, kBlock},
                   512,
                   false},
        UpdateCase{"EndFails",
                   kImage,
                   UpdatingRepeater{.silent_code = kCmdEndUpdate},
                   {},
                   std::nullopt,
                   kFailed,
                   {kVersion, kBegin, kBlock, kEnd},
                   1300,
                   false},
        // Without an expected version a version after that does not come is a warning only.
        UpdateCase{"NoVersionAfter",
                   kImage,
                   UpdatingRepeater{.silent_after = true},
                   {},
                   std::nullopt,
                   kAfterFailed,
                   kWhole,
                   1300,
                   true},
        UpdateCase{"NoVersionAfterButOneExpected",
                   kImage,
                   UpdatingRepeater{.silent_after = true},
                   {.expected_version = FirmwareVersion{1, 4}},
                   std::nullopt,
                   kAfterFailed,
                   kWhole,
                   1300,
                   false},
        UpdateCase{"ExpectedVersionAfter",
                   kImage,
                   {},
                   {.expected_version = FirmwareVersion{1, 4}},
                   std::nullopt,
                   kComplete,
                   kWhole,
                   1300,
                   true},
        UpdateCase{"OtherVersionAfter",
                   kImage,
                   {},
                   {.expected_version = FirmwareVersion{2, 0}},
                   std::nullopt,
                   CheckedUpdateOutcome::kWrongVersionAfter,
                   kWhole,
                   1300,
                   false},
        // With a manifest: the image must be the one it describes before anything is sent, and
        // the unit's version decides whether anything is.
        UpdateCase{"ManifestMatches",
                   kImage,
                   {},
                   {.manifest = ManifestOf({1, 4})},
                   std::nullopt,
                   kComplete,
                   kWhole,
                   1300,
                   true},
        UpdateCase{"ManifestAndAFlippedBit",
                   kFlippedBit,
                   {},
                   {.manifest = ManifestOf({1, 4})},
                   std::nullopt,
                   kRefused,
                   {},
                   0,
                   false},
        UpdateCase{"ManifestAndATruncatedImage",
                   Payload(kImage.begin(), kImage.end() - 1),
                   {},
                   {.manifest = ManifestOf({1, 4})},
                   std::nullopt,
                   kRefused,
                   {},
                   0,
                   false},
        UpdateCase{"AlreadyOnTheManifestsVersion",
                   kImage,
                   {},
                   {.manifest = ManifestOf({1, 3})},
                   std::nullopt,
                   CheckedUpdateOutcome::kSkipped,
                   {kVersion},
                   0,
                   true},
        UpdateCase{"SameVersionRewritten",
                   kImage,
                   UpdatingRepeater{.after = {1, 3}},
                   {.manifest = ManifestOf({1, 3}), .rewrite_same_version = true},
                   std::nullopt,
                   kComplete,
                   kWhole,
                   1300,
                   true},
        UpdateCase{"OlderImageRefused",
                   kImage,
                   {},
                   {.manifest = ManifestOf({1, 2})},
                   std::nullopt,
                   CheckedUpdateOutcome::kDowngradeRefused,
                   {kVersion},
                   0,
                   false},
        UpdateCase{"OlderImageAllowed",
                   kImage,
                   UpdatingRepeater{.after = {1, 2}},
                   {.manifest = ManifestOf({1, 2}), .allow_downgrade = true},
                   std::nullopt,
                   kComplete,
                   kWhole,
                   1300,
                   true},
        UpdateCase{"ManifestsVersionNotReached",
                   kImage,
                   {},
                   {.manifest = ManifestOf({1, 10})},
                   std::nullopt,
                   CheckedUpdateOutcome::kWrongVersionAfter,
                   kWhole,
                   1300,
                   false}),
    [](const auto& param_info) { return param_info.param.name; });

TEST(CheckedUpdate, KeepsTheVersionsTheFaultAndTheDurations) {
  UpdatingRepeater held;
  ScriptedRepeater repeater = held.Make();
  CheckedUpdateOptions options;
  options.image = kImage;
  // The run takes its time from the fixture's clock, so the durations below do not depend on the
  // machine.
  options.now = [&held] { return held.clock; };
  NullProgress progress;
  const CheckedUpdateResult result = RunCheckedUpdate(repeater.port(), options, progress);
  ASSERT_EQ(result.outcome, CheckedUpdateOutcome::kComplete);
  EXPECT_EQ(result.version_before, (FirmwareVersion{1, 3}));
  EXPECT_EQ(result.version_after, (FirmwareVersion{1, 4}));
  EXPECT_EQ(result.image_bytes, 1300);
  EXPECT_TRUE(result.written());
  // Five requests of 5 ms each: the version, then begin, three blocks and end (the transfer),
  // then the version after.
  EXPECT_EQ(result.transfer_time, milliseconds(25));
  // Seven requests at 5 ms: the transfer's five and one version read on each side of it.
  EXPECT_EQ(result.total_time, milliseconds(35));

  // Offset 1024 is the third block, so the transfer breaks off after two blocks were acknowledged.
  UpdatingRepeater lost_block =
      UpdatingRepeater{.silent_code = kCmdWriteUpdateBlock, .silent_offset = 1024};
  ScriptedRepeater silent = lost_block.Make();
  const CheckedUpdateResult failed = RunCheckedUpdate(silent.port(), options, progress);
  EXPECT_EQ(failed.fault.failure, Failure::kNoReply);
  // Asserted before the transfer is looked into, since it is present only if the run got that far.
  ASSERT_TRUE(failed.transfer.has_value());
  EXPECT_EQ(failed.transfer->outcome, UpdateOutcome::kBlockFailed);
  // A failed transfer ends the run, so the version is not read a second time.
  EXPECT_FALSE(failed.version_after.has_value());
}

TEST(CheckedUpdate, AStopBetweenBlocksSendsNothingMore) {
  UpdatingRepeater held;
  ScriptedRepeater repeater = held.Make();
  CheckedUpdateOptions options;
  options.image = kImage;
  NullProgress progress;
  // Allows the first block and stops at the question before the second.
  progress.stop_after_blocks = 1;
  const CheckedUpdateResult result = RunCheckedUpdate(repeater.port(), options, progress);
  EXPECT_EQ(result.outcome, CheckedUpdateOutcome::kStopped);
  EXPECT_EQ(result.acknowledged_bytes(), 512);
  // Neither the end request nor a second version read follows a stop.
  EXPECT_EQ(RequestCodes(repeater.requests()), (std::vector<int>{kVersion, kBegin, kBlock}));
  EXPECT_FALSE(result.succeeded());
}

TEST(AcceptImage, SizeFirstThenForeignUnlessForced) {
  // Forcing does not help an empty image: the size is checked whatever the flag says.
  ASSERT_FALSE(AcceptImage({}, true));
  EXPECT_EQ(AcceptImage({}, true).error().problem, ImageProblem::kSize);
  ASSERT_FALSE(AcceptImage(kPng, false));
  EXPECT_EQ(AcceptImage(kPng, false).error().problem, ImageProblem::kForeign);
  // The refusal names the kind of file it recognised, so the operator can see what was picked by
  // mistake.
  EXPECT_NE(AcceptImage(kPng, false).error().text.find("a PNG picture"), std::string::npos);
  // The same bytes pass once forced, so the flag lifts only the refusal of foreign files.
  EXPECT_TRUE(AcceptImage(kPng, true));
  // The image the tool carries is taken as it is.
  EXPECT_TRUE(AcceptImage(FirmwareImage(), false));
}

}  // namespace
}  // namespace tarvel
