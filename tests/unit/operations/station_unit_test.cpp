// One station unit against the simulator's repeater model on a fake line: what each outcome
// means, what was sent, and what the result says the repeater holds.
#include "operations/station_unit.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/command_codes.h"
#include "fake_serial_line.h"
#include "link/frame_codec.h"
#include "link/serial_port.h"
#include "operations/image_signature.h"
#include "sim/model/repeater_model.h"
#include "timing/bit_timing.h"

namespace tarvel {
namespace {

using Payload = std::vector<std::uint8_t>;
using testing::FakeSerialLine;
using testing::MakeFakeSerialBackend;

// How the unit on the fake line behaves.
struct UnitBehaviour {
  // The version the model starts with. The default is below the manifest's 1.4, so an update is
  // due unless a case says otherwise.
  FirmwareVersion runs{1, 3};
  std::optional<FirmwareVersion> after_update = FirmwareVersion{1, 4};  // nothing: stays
  // The count of blocks starts at 0, so -1 never matches and the adapter stays in.
  int vanish_at_block = -1;  // the adapter pulled out when this block (0-based) comes
  bool silent = false;       // nothing answers
  bool refuse_config = false;
};

// The simulator's model behind a fake serial line, version changed by an accepted update.
class ModelUnit {
 public:
  // The callback keeps this, so the object must stay where it was built. It is set before the port
  // opens, so no write can go by unseen.
  explicit ModelUnit(UnitBehaviour behaviour)
      : behaviour_(behaviour),
        model_(sim::PowerOnState{.version = behaviour.runs}),
        line_(std::make_shared<FakeSerialLine>()),
        port_(MakeFakeSerialBackend(line_)) {
    line_->OnWrite([this](FakeSerialLine& line, std::span<const std::uint8_t> written) {
      for (const std::uint8_t byte : written) {
        // Bytes go in one at a time because a write need not line up with a frame; Answer runs
        // once for each completed frame, on a copy of its payload.
        if (collector_.Push(byte)) {
          Answer(line, Payload(collector_.payload().begin(), collector_.payload().end()));
        }
      }
    });
    port_.Open("/dev/fake");
  }
  SerialPort& port() { return port_; }
  const sim::RepeaterModel& model() const { return model_; }
  std::vector<int> codes() const { return codes_; }

 private:
  // The order matters: the code is noted first, so requests that get no reply still show in
  // codes(). Vanishing, silence and refusal then return before the model sees the request, which
  // leaves its state unchanged.
  void Answer(FakeSerialLine& line, const Payload& request) {
    // Repeats in a row are noted once, so the three blocks of an update appear as a single kBlock,
    // as would a request sent again.
    if (codes_.empty() || codes_.back() != request[0]) {
      codes_.push_back(request[0]);
    }
    // The left side is tested first, so only block requests are counted. With vanish_at_block = 1
    // the first block compares 0 with 1 and goes on to the model; the second compares 1 with 1 and
    // the line is gone.
    if (request[0] == kCmdWriteUpdateBlock && blocks_++ == behaviour_.vanish_at_block) {
      line.Vanish();
      return;
    }
    if (behaviour_.silent) {
      return;
    }
    if (request[0] == kCmdWriteConfig && behaviour_.refuse_config) {
      line.DeliverAfter(3, EncodeFrame(Payload{0x7F}));
      return;
    }
    const sim::ModelReply reply = model_.Handle(request);
    // The version changes only when the update ended complete, and before the reply is delivered,
    // so the next version request already reads the new one.
    if (reply.update_ended && model_.update().state == sim::UpdateState::kComplete &&
        behaviour_.after_update) {
      model_.set_version(*behaviour_.after_update);
    }
    // When the model has no payload to give, nothing is delivered and the sender sees silence.
    if (reply.payload) {
      line.DeliverAfter(3, EncodeFrame(*reply.payload));
    }
  }

  UnitBehaviour behaviour_;
  sim::RepeaterModel model_;
  // Must stay declared before port_: members are initialised in this order, and the port's backend
  // is made from the line.
  std::shared_ptr<FakeSerialLine> line_;
  SerialPort port_;
  FrameCollector collector_;
  std::vector<int> codes_;
  int blocks_ = 0;
};

class Steps final : public StationUnitProgress {
 public:
  void Step(UnitStep step) override { steps.push_back(step); }
  void SetRange(std::int32_t) override {}
  // Keeps the latest position, which the test's interrupt function reads to decide when to stop.
  void SetPosition(std::int32_t bytes) override { last_position = bytes; }
  std::vector<UnitStep> steps;
  std::int32_t last_position = 0;
};

const Payload kImage = [] {
  // The cases expect a stop after one block to read 39 % of these 1300 bytes, so another size
  // would change their reasons.
  Payload image(1300);  // three blocks
  for (std::size_t i = 0; i < image.size(); ++i) {
    image[i] = static_cast<std::uint8_t>(i * 7);
  }
  return image;
}();

// Serves both as the configuration to write and as the one to compare with. It must differ from
// what the model starts with, or the cases that expect holds_config to be false would fail.
RepeaterConfig LineConfig() {
  RepeaterConfig config = DefaultConfig();
  config.slots[1] = TimingFromCodes(2, 2, 7, 3);   // 1000 kbit/s at 75 %
  config.slots[5] = TimingFromCodes(23, 4, 7, 1);  // 125 kbit/s at 87 %
  config.listen_can1 = 1;
  return config;
}

// Short names for the case tables, as int to match the list that codes() returns.
constexpr int kVersion = kCmdReadFirmwareVersion;
constexpr int kBegin = kCmdBeginUpdate;
constexpr int kBlock = kCmdWriteUpdateBlock;
constexpr int kEnd = kCmdEndUpdate;
constexpr int kRead = kCmdReadConfig;
constexpr int kWrite = kCmdWriteConfig;

// Every field has a default, so a case names only what it changes. Designated initialisers must
// follow the order of declaration, so moving a field here breaks the table below.
struct UnitCase {
  std::string name = "";
  UnitBehaviour unit = {};
  bool with_image = true;
  bool image_not_the_manifests = false;  // the manifest's SHA-256 is another image's
  bool update_when_current = false;
  int interrupt_after_blocks = -1;
  UnitOutcome outcome = UnitOutcome::kPass;
  // Compared whole, unlike the reason, which is searched for; an empty reason is found in any text
  // and so checks nothing.
  std::string code = "";    // empty for a pass or skip
  std::string reason = "";  // a part of it
  std::vector<int> exchanges = {};
  bool holds_image = false;   // the model took the whole image
  bool holds_config = false;  // the model holds the line's configuration
};

class StationUnitTest : public ::testing::TestWithParam<UnitCase> {};

TEST_P(StationUnitTest, RunsTheProfileAndSaysWhatTheUnitHolds) {
  const UnitCase& c = GetParam();
  ModelUnit unit(c.unit);
  Steps steps;
  StationUnitPlan plan;
  // Without an image the plan keeps its default image and manifest, and the run is about the
  // configuration alone.
  if (c.with_image) {
    plan.image = kImage;
    Payload other = kImage;
    // One bit in the last byte: the size still agrees with the manifest, so only the SHA-256 can
    // give the mismatch away.
    other.back() ^= 0x01;
    plan.image_sha256 = Sha256Hex(kImage);
    plan.manifest = ImageManifest{"image.bin",
                                  {1, 4},
                                  static_cast<std::int64_t>(kImage.size()),
                                  Sha256Hex(c.image_not_the_manifests ? other : kImage)};
  }
  plan.update_when_current = c.update_when_current;
  plan.config = LineConfig();
  plan.interrupt = [&] {
    // With interrupt_after_blocks = 1 this turns true once the position reaches one full block,
    // and stays true while the position does. The test for a position above 0 keeps a value of 0
    // from interrupting before any byte is reported.
    return c.interrupt_after_blocks >= 0 &&
           steps.last_position >= c.interrupt_after_blocks * kMaxUpdateBlockBytes &&
           steps.last_position > 0;
  };
  const StationUnitResult result = RunStationUnit(unit.port(), plan, steps);

  // Names are compared instead of enum values so that a failure prints words.
  EXPECT_EQ(UnitOutcomeName(result.outcome), UnitOutcomeName(c.outcome)) << result.reason;
  EXPECT_EQ(result.code, c.code);
  EXPECT_NE(result.reason.find(c.reason), std::string::npos) << result.reason;
  EXPECT_EQ(unit.codes(), c.exchanges);
  // Both parts are needed: a stopped update is not complete, and a complete one must hold the very
  // bytes of the plan.
  EXPECT_EQ(unit.model().update().state == sim::UpdateState::kComplete &&
                unit.model().update().image == kImage,
            c.holds_image);
  // DecodeConfigPayload takes a reply, so its first byte is put before the model's raw
  // configuration. Reading the model directly adds no exchange to codes().
  Payload reply{0x85};
  reply.insert(reply.end(), unit.model().config().begin(), unit.model().config().end());
  const Outcome<RepeaterConfig> decoded = DecodeConfigPayload(reply);
  // Has to hold before the dereference below.
  ASSERT_TRUE(decoded);
  const RepeaterConfig& held = *decoded;
  EXPECT_EQ(SameWireContent(held, LineConfig()), c.holds_config);
  // What the result says the unit runs and holds is what it does.
  if (result.version_after && !c.unit.silent && c.unit.vanish_at_block < 0) {
    // Silent and vanished units are left out of this comparison; for the others the reported
    // version must be the model's own.
    EXPECT_EQ(*result.version_after, unit.model().version());
  }
  if (result.config_after) {
    // Compared with what the model holds, not with the plan, so a refused or interrupted run must
    // also report the configuration truthfully.
    EXPECT_TRUE(SameWireContent(*result.config_after, held));
  }
}

// A full run: read the version, update, read the version again, then read, write and read back the
// configuration, and end on the version. kBlock stands for all three blocks.
const std::vector<int> kWhole = {kVersion, kBegin, kBlock, kEnd,    kVersion,
                                 kRead,    kWrite, kRead,  kVersion};

// The exchanges show where each run ends. A wrong version after the update stops it before the
// configuration, while a skipped update still writes the configuration. Vanishing at block 1 and
// interrupting after one block both stop at 39 %, but only the interrupted unit can still be asked
// for its version and configuration. A refused write is followed by a read, which shows what the
// unit kept. Each name becomes part of a test's name, so it must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, StationUnitTest,
    ::testing::Values(UnitCase{.name = "Pass",
                               .unit = {},
                               .outcome = UnitOutcome::kPass,
                               .exchanges = kWhole,
                               .holds_image = true,
                               .holds_config = true},
                      UnitCase{.name = "AlreadyOnTheVersion",
                               .unit = {.runs = {1, 4}},
                               .outcome = UnitOutcome::kSkipped,
                               .exchanges = {kVersion, kRead, kWrite, kRead, kVersion},
                               .holds_image = false,
                               .holds_config = true},
                      UnitCase{.name = "AlreadyOnTheVersionWrittenAgain",
                               .unit = {.runs = {1, 4}},
                               .update_when_current = true,
                               .outcome = UnitOutcome::kPass,
                               .exchanges = kWhole,
                               .holds_image = true,
                               .holds_config = true},
                      // Nothing written to a unit on a newer version, nor its configuration.
                      UnitCase{.name = "NewerOnTheUnit",
                               .unit = {.runs = {1, 5}},
                               .outcome = UnitOutcome::kFail,
                               .code = "downgrade-refused",
                               .reason = "runs version 1.5, newer than the image's 1.4; nothing",
                               .exchanges = {kVersion},
                               .holds_image = false,
                               .holds_config = false},
                      UnitCase{.name = "ImageNotTheManifests",
                               .unit = {},
                               .image_not_the_manifests = true,
                               .outcome = UnitOutcome::kError,
                               .code = "image-refused",
                               .reason = "the manifest says",
                               .exchanges = {kVersion},
                               .holds_image = false,
                               .holds_config = false},
                      UnitCase{.name = "ConfigurationOnly",
                               .unit = {},
                               .with_image = false,
                               .outcome = UnitOutcome::kPass,
                               .exchanges = {kVersion, kRead, kWrite, kRead, kVersion},
                               .holds_image = false,
                               .holds_config = true},
                      UnitCase{.name = "WrongVersionAfter",
                               .unit = {.after_update = std::nullopt},
                               .outcome = UnitOutcome::kFail,
                               .code = "wrong-version",
                               .reason = "runs version 1.3 after the update, not 1.4",
                               .exchanges = {kVersion, kBegin, kBlock, kEnd, kVersion},
                               .holds_image = true,
                               .holds_config = false},
                      UnitCase{.name = "PulledOutDuringTheUpdate",
                               .unit = {.vanish_at_block = 1},
                               .outcome = UnitOutcome::kError,
                               .code = "line-lost",
                               .reason = "the line was lost during the update (Stopped at 39 %",
                               .exchanges = {kVersion, kBegin, kBlock},
                               .holds_image = false,
                               .holds_config = false},
                      UnitCase{.name = "NoReply",
                               .unit = {.silent = true},
                               .outcome = UnitOutcome::kError,
                               .code = "no-reply",
                               .reason = "no valid reply to the version request: no reply",
                               .exchanges = {kVersion},
                               .holds_image = false,
                               .holds_config = false},
                      UnitCase{.name = "ConfigurationRefused",
                               .unit = {.refuse_config = true},
                               .outcome = UnitOutcome::kFail,
                               .code = "refused",
                               .reason = "the configuration was not written",
                               .exchanges = {kVersion, kBegin, kBlock, kEnd, kVersion, kRead,
                                             kWrite, kRead},
                               .holds_image = true,
                               .holds_config = false},
                      // Interrupted after the first block: the version and configuration then read.
                      UnitCase{.name = "Interrupted",
                               .unit = {},
                               .interrupt_after_blocks = 1,
                               .outcome = UnitOutcome::kInterrupted,
                               .code = "interrupted",
                               .reason = "interrupted during the update (Stopped at 39 %",
                               .exchanges = {kVersion, kBegin, kBlock, kVersion, kRead},
                               .holds_image = false,
                               .holds_config = false}),
    [](const ::testing::TestParamInfo<UnitCase>& param) { return param.param.name; });

}  // namespace
}  // namespace tarvel
