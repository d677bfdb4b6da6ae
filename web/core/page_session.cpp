#include "web/core/page_session.h"

#include <algorithm>
#include <cstdint>

#include "device/commands.h"
#include "operations/config_change.h"
#include "operations/config_save.h"
#include "operations/fault_text.h"
#include "operations/outcome_words.h"
#include "operations/update_text.h"
#include "operations/bps_set_model.h"
#include "timing/can_controller.h"
#include "web/core/open_failure_text.h"

namespace tarvel::web {
namespace {

// A sentence's first letter in capitals: the operations layer's texts continue a sentence.
std::string Capitalised(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') {
    text[0] = static_cast<char>(text[0] - 'a' + 'A');
  }
  return text;
}

// "User BPS 2 reads 250 Kbps,  75 % (0F 03 03 02), written 1000 Kbps, ...; CAN0 listen mode reads
// off, written on".
std::string ReadBackDifferences(const RepeaterConfig& written, const RepeaterConfig& stored) {
  std::string text;
  for (const ConfigChange& change : DiffConfigs(written, stored)) {
    text += (text.empty() ? "" : "; ") + change.item + " reads " + change.after + ", written " +
            change.before;
  }
  return text;
}

}  // namespace

bool PageSession::Connect(std::unique_ptr<SerialBackend> backend, const std::string& device) {
  Disconnect();
  fault_.reset();
  auto port = std::make_unique<SerialPort>(std::move(backend));
  if (const Opened opened = port->Open(device); !opened) {
    message_ = PortOpenFailureText(opened.error());
    return false;
  }
  port_ = std::move(port);
  port_->SetObserver(&trace_);
  message_.clear();
  // Another connection, maybe to another repeater: nothing of the last one to compare with.
  last_read_.reset();
  counter_change_.reset();
  bus_reading_.reset();
  held_config_.reset();
  return true;
}

void PageSession::Disconnect() {
  if (port_) {
    port_->Close();
  }
  port_.reset();
}

bool PageSession::Begin() {
  message_.clear();
  fault_.reset();
  if (!connected()) {
    message_ = "Not connected: press Connect (or Demo) first.";
    return false;
  }
  return true;
}

bool PageSession::Fail(const LinkFault& fault) {
  fault_ = fault;
  message_ = std::string(kCommunicationFailureText) + ": " + FaultText(fault) + ".";
  return false;
}

void PageSession::ShowRecordFlags() {
  listen_box_[0] = record_.config().listen_can0 == 1;
  listen_box_[1] = record_.config().listen_can1 == 1;
}

bool PageSession::ReadVersion() {
  if (!Begin()) {
    return false;
  }
  const Outcome<FirmwareVersion> version = tarvel::ReadFirmwareVersion(*port_);
  if (!version) {
    return Fail(version.fault());
  }
  version_ = *version;
  return true;
}

bool PageSession::ReadCounters(double now_s) {
  if (!Begin()) {
    return false;
  }
  const Outcome<StatusCounters> counters = ReadStatusCounters(*port_);
  if (!counters) {
    return Fail(counters.fault());
  }
  counters_ = *counters;
  counter_change_.reset();
  bus_reading_.reset();
  if (last_read_) {
    counter_change_ = CompareCounters(last_read_->first, counters_, now_s - last_read_->second);
    bus_reading_ = ReadBus(*counter_change_, held_config_);
  }
  last_read_ = {counters_, now_s};
  return true;
}

bool PageSession::Load() {
  if (!Begin()) {
    return false;
  }
  const Outcome<RepeaterConfig> loaded = LoadConfig(*port_);
  if (!loaded) {
    return Fail(loaded.fault());
  }
  record_.Load(*loaded);
  held_config_ = *loaded;
  codes_given_ = {};
  ShowRecordFlags();
  return true;
}

bool PageSession::Save() {
  if (!Begin()) {
    return false;
  }
  if (!record_.Writable()) {
    message_ = UnsetSlotsText(record_);
    return false;
  }
  record_.SetListen(listen_box_[0] ? 1 : 0, listen_box_[1] ? 1 : 0);
  SaveRequest request;
  request.wanted = [this](const RepeaterConfig&) { return record_.config(); };
  request.codes_given = codes_given_;
  const SaveResult saved = SaveConfiguration(*port_, request);
  std::string notes;
  for (const std::string& note : saved.notes) {
    notes += " " + note + ".";
  }
  switch (saved.outcome) {
    case SaveOutcome::kWritten:
    case SaveOutcome::kUnchanged:
      record_.Load(saved.now());
      held_config_ = saved.now();
      codes_given_ = {};
      ShowRecordFlags();
      message_ =
          std::string(kSaveSuccessText) + ": " + SavedText(saved, request.words) + "." + notes;
      return true;
    case SaveOutcome::kPlanned:  // the page asks for neither
    case SaveOutcome::kStopped:
      message_ = "Nothing was written.";
      return false;
    case SaveOutcome::kReadFailed:
      Fail(saved.fault);
      message_ += " Nothing was written.";
      return false;
    case SaveOutcome::kDiffers:
      message_ = Capitalised(WriteFailureText(saved.write, "press Load")) + ": " +
                 ReadBackDifferences(saved.plan.config, saved.write.stored) +
                 ". Load shows what it holds.";
      return false;
    case SaveOutcome::kNotWritten:
    case SaveOutcome::kUnknown:
      break;
  }
  fault_ = saved.fault;
  message_ = std::string(kCommunicationFailureText) + ": " +
             WriteFailureText(saved.write, "press Load") + ".";
  return false;
}

CheckedUpdateResult PageSession::Update(std::span<const std::uint8_t> image,
                                        const UpdateChoices& choices, UpdateProgress& progress) {
  if (!Begin()) {
    // No port: not even the version before could be read, and nothing was sent.
    CheckedUpdateResult not_sent;
    not_sent.outcome = CheckedUpdateOutcome::kVersionBeforeFailed;
    return not_sent;
  }
  CheckedUpdateOptions options;
  options.image = image;
  options.force = choices.write_foreign;
  options.manifest = choices.manifest;
  options.image_sha256 = choices.image_sha256;
  options.rewrite_same_version = choices.rewrite_same_version;
  options.allow_downgrade = choices.allow_downgrade;
  options.dry_run = choices.dry_run;
  const CheckedUpdateResult result = RunCheckedUpdate(*port_, options, progress);
  switch (result.outcome) {
    case CheckedUpdateOutcome::kVersionBeforeFailed:
    case CheckedUpdateOutcome::kTransferFailed:
    case CheckedUpdateOutcome::kVersionAfterFailed:
      fault_ = result.fault;
      break;
    default:
      break;
  }
  if (result.version_before) {
    version_ = *result.version_before;
  }
  if (result.version_after) {
    version_ = *result.version_after;
  }
  message_ = CheckedUpdateText(result);
  return result;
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
  record_.SetSlot(slot, *timing);
  codes_given_[static_cast<std::size_t>(slot)] = false;
  ShowRecordFlags();
  return true;
}

bool PageSession::SetSlotCodes(int slot, const BitTiming& timing) {
  if (slot < 0 || slot >= kSlotCount ||
      !CodesAccepted(kControllerLimits, timing.prescaler, timing.seg_a, timing.seg_b,
                     timing.seg_c)) {
    return false;
  }
  record_.SetSlot(slot, TimingFromCodes(static_cast<std::uint8_t>(timing.prescaler),
                                        static_cast<std::uint8_t>(timing.seg_a),
                                        static_cast<std::uint8_t>(timing.seg_b),
                                        static_cast<std::uint8_t>(timing.seg_c)));
  codes_given_[static_cast<std::size_t>(slot)] = true;
  ShowRecordFlags();
  return true;
}

void PageSession::Default() {
  codes_given_ = {};
  record_.SetDefault();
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
