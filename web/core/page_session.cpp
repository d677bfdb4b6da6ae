#include "web/core/page_session.h"

#include "device/command_codes.h"
#include "device/commands.h"
#include "device/display_text.h"
#include "operations/config_change.h"
#include "timing/bps_set_model.h"

namespace tarvel::web {
namespace {

// What each reply must hold for its command to take it (see the decoders in device/).
constexpr std::size_t kAckReplyBytes = 1;

// The record's differences from what the repeater holds, for the operator.
std::string DescribeDifferences(const RepeaterConfig& written, const RepeaterConfig& stored) {
  std::string text;
  const auto add = [&text](const std::string& item) { text += text.empty() ? item : "; " + item; };
  for (int s = 0; s < kSlotCount; ++s) {
    const BitTiming& w = written.slots[static_cast<std::size_t>(s)];
    const BitTiming& r = stored.slots[static_cast<std::size_t>(s)];
    if (w.prescaler != r.prescaler || w.seg_a != r.seg_a || w.seg_b != r.seg_b ||
        w.seg_c != r.seg_c) {
      add("User BPS " + std::to_string(s + 1) + " reads " + SlotText(r) + " (written " +
          SlotText(w) + ")");
    }
  }
  const auto flag = [](std::int32_t value) { return value == 1 ? "on" : "off"; };
  if ((written.listen_can0 == 1) != (stored.listen_can0 == 1)) {
    add(std::string("CAN0 listen mode reads ") + flag(stored.listen_can0));
  }
  if ((written.listen_can1 == 1) != (stored.listen_can1 == 1)) {
    add(std::string("CAN1 listen mode reads ") + flag(stored.listen_can1));
  }
  return text;
}

// Forwards the update's reports and keeps the last acknowledged position.
class RecordingProgress final : public UpdateProgress {
 public:
  explicit RecordingProgress(UpdateProgress& inner) : inner_(inner) {}
  void SetRange(std::int32_t image_bytes) override { inner_.SetRange(image_bytes); }
  void SetPosition(std::int32_t acknowledged_bytes) override {
    acknowledged_bytes_ = acknowledged_bytes;
    inner_.SetPosition(acknowledged_bytes);
  }
  void SetStatus(std::string_view text) override { inner_.SetStatus(text); }
  std::int32_t acknowledged_bytes() const { return acknowledged_bytes_; }

 private:
  UpdateProgress& inner_;
  std::int32_t acknowledged_bytes_ = 0;
};

}  // namespace

bool PageSession::Connect(std::unique_ptr<SerialBackend> backend, const std::string& device,
                          LineLostProbe line_lost,
                          const std::function<std::string()>& open_failure) {
  Disconnect();
  auto observed = std::make_unique<ObservedBackend>(std::move(backend));
  ObservedBackend* observed_view = observed.get();
  auto port = std::make_unique<SerialPort>(std::move(observed));
  if (port->Open(device) != 1) {
    message_ = PortOpenFailureText(open_failure ? open_failure() : std::string());
    failure_ = Failure::kNone;
    return false;
  }
  port_ = std::move(port);
  observed_ = observed_view;
  line_lost_ = std::move(line_lost);
  message_.clear();
  failure_ = Failure::kNone;
  return true;
}

void PageSession::Disconnect() {
  if (port_) {
    port_->Close();
  }
  port_.reset();
  observed_ = nullptr;
  line_lost_ = nullptr;
}

bool PageSession::Begin() {
  message_.clear();
  failure_ = Failure::kNone;
  if (!connected()) {
    message_ = "Not connected: press Connect (or Demo) first.";
    return false;
  }
  observed_->Restart();
  return true;
}

bool PageSession::Fail(std::uint8_t command, std::size_t reply_bytes) {
  const bool lost = line_lost_ && line_lost_();
  failure_ = ClassifyFailure(command, reply_bytes, observed_->observation(), lost);
  message_ = CommunicationFailureText(failure_, command, reply_bytes, observed_->observation());
  return false;
}

void PageSession::ShowRecordFlags() {
  listen_box_[0] = record_.listen_can0 == 1;
  listen_box_[1] = record_.listen_can1 == 1;
}

bool PageSession::ReadVersion() {
  if (!Begin()) {
    return false;
  }
  const Outcome<FirmwareVersion> version = tarvel::ReadFirmwareVersion(*port_);
  if (!version) {
    return Fail(kCmdReadFirmwareVersion, kVersionReplyBytes);
  }
  version_ = *version;
  return true;
}

bool PageSession::ReadCounters() {
  if (!Begin()) {
    return false;
  }
  const Outcome<StatusCounters> counters = ReadStatusCounters(*port_);
  if (!counters) {
    return Fail(kCmdReadStatusCounters, kCountersReplyBytes);
  }
  counters_ = *counters;
  return true;
}

bool PageSession::Load() {
  if (!Begin()) {
    return false;
  }
  const Outcome<RepeaterConfig> loaded = LoadConfig(*port_);
  if (!loaded) {
    return Fail(kCmdReadConfig, kConfigPayloadBytes);
  }
  record_ = *loaded;
  ShowRecordFlags();
  return true;
}

bool PageSession::Save() {
  if (!Begin()) {
    return false;
  }
  record_.listen_can0 = listen_box_[0] ? 1 : 0;
  record_.listen_can1 = listen_box_[1] ? 1 : 0;
  if (!WriteConfig(*port_, record_)) {
    return Fail(kCmdWriteConfig, kAckReplyBytes);
  }
  const Outcome<RepeaterConfig> read_back = LoadConfig(*port_);
  if (!read_back) {
    Fail(kCmdReadConfig, kConfigPayloadBytes);
    message_ =
        "The repeater acknowledged the configuration, but reading it back failed. " + message_;
    return false;
  }
  const RepeaterConfig& stored = *read_back;
  if (!SameWireContent(stored, record_)) {
    failure_ = Failure::kWrongReply;
    message_ = "The repeater acknowledged the configuration, but it reads back differently: " +
               DescribeDifferences(record_, stored) + ". Load shows what it holds.";
    return false;
  }
  message_ = std::string(kSaveSuccessText) + ": written and read back unchanged.";
  return true;
}

UpdateOutcome PageSession::Update(std::span<const std::uint8_t> image, UpdateProgress& progress) {
  const auto image_bytes = static_cast<std::int64_t>(image.size());
  if (const std::string problem = ImageSizeProblem(image_bytes); !problem.empty()) {
    message_ = problem;
    failure_ = Failure::kNone;
    return UpdateOutcome::kImageRejected;
  }
  if (!Begin()) {
    return UpdateOutcome::kBeginFailed;
  }
  RecordingProgress recording(progress);
  const UpdateOutcome outcome = RunFirmwareUpdate(*port_, image, recording).outcome;
  std::uint8_t failed_command = kCmdWriteUpdateBlock;
  if (outcome == UpdateOutcome::kBeginFailed) {
    failed_command = kCmdBeginUpdate;
  } else if (outcome == UpdateOutcome::kEndFailed) {
    failed_command = kCmdEndUpdate;
  }
  if (outcome != UpdateOutcome::kComplete) {
    Fail(failed_command, kAckReplyBytes);
  }
  message_ = UpdateOutcomeText(outcome, recording.acknowledged_bytes(),
                               static_cast<std::int32_t>(image_bytes), failure_, message_);
  return outcome;
}

bool PageSession::SetSlot(int slot, int rate_position, int sample_point_position) {
  if (slot < 0 || slot >= kSlotCount) {
    return false;
  }
  BpsSetModel model(bit_rates_);
  if (!model.SelectRate(rate_position) || !model.SelectSamplePoint(sample_point_position)) {
    return false;
  }
  const std::optional<BitTiming> timing = model.Confirm(rate_position, sample_point_position);
  if (!timing) {
    return false;
  }
  record_.slots[static_cast<std::size_t>(slot)] = *timing;
  ShowRecordFlags();
  return true;
}

void PageSession::Default() {
  record_ = DefaultConfig();
  ShowRecordFlags();
}

void PageSession::ClickListen(int channel) {
  const int clicked = channel == 0 ? 0 : 1;
  listen_box_[clicked] = !listen_box_[clicked];
  const ListenBoxes boxes = AfterListenClick({listen_box_[0], listen_box_[1]}, clicked);
  listen_box_[0] = boxes.can0;
  listen_box_[1] = boxes.can1;
}

}  // namespace tarvel::web
