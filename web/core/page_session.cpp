/*
 * Runs the page's operations on one repeater connection and keeps what they leave behind for the
 * page to draw. Those that talk to the repeater first ask PortOpen and hand on its refusal; an
 * answer is then copied into the session's fields, and a failed exchange becomes a result with its
 * fault. Edits gather in record_ and the listen boxes without a port until Save writes them. Load
 * and a successful Save bring the record, the boxes and held_config_ back in step with the
 * repeater.
 */
#include "web/core/page_session.h"

#include <algorithm>
#include <cstdint>

#include "device/commands.h"
#include "operations/bps_set_model.h"
#include "operations/config_change.h"
#include "operations/config_save.h"
#include "operations/fault_text.h"
#include "operations/outcome_words.h"
#include "operations/update_text.h"
#include "timing/can_controller.h"
#include "web/core/open_failure_text.h"

namespace tarvel::web {
namespace {

// A sentence's first letter in capitals: the operations layer's texts continue a sentence.
std::string Capitalised(std::string text) {
  // Plain ASCII letters only; an empty text, or one starting with a digit or a capital, comes back
  // as it was.
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') {
    text[0] = static_cast<char>(text[0] - 'a' + 'A');
  }
  return text;
}

// "User BPS 2 reads 250 Kbps,  75 % (0F 03 03 02), written 1000 Kbps, ...; CAN0 listen mode reads
// off, written on".
std::string ReadBackDifferences(const RepeaterConfig& written, const RepeaterConfig& stored) {
  std::string text;
  // The written configuration goes first, so `before` is what was sent and `after` what came back;
  // swapped arguments would swap the two figures in the text.
  for (const ConfigChange& change : DiffConfigs(written, stored)) {
    text += (text.empty() ? "" : "; ") + change.item + " reads " + change.after + ", written " +
            change.before;
  }
  return text;
}

// A failed exchange: the fault, said as the page says it.
PageResult Failed(const LinkFault& fault) {
  return {false, std::string(kCommunicationFailureText) + ": " + FaultText(fault) + ".", fault};
}

}  // namespace

PageResult PageSession::Connect(std::unique_ptr<SerialBackend> backend, const std::string& device) {
  // The old port goes even if the new one then fails to open: the session is left disconnected,
  // with the earlier readings still in place.
  Disconnect();
  auto port = std::make_unique<SerialPort>(std::move(backend));
  if (const Opened opened = port->Open(device); !opened) {
    return {false, PortOpenFailureText(opened.error())};
  }
  port_ = std::move(port);
  port_->SetObserver(&trace_);
  // Another connection, maybe to another repeater: nothing of the last one to compare with.
  last_read_.reset();
  counter_change_.reset();
  bus_reading_.reset();
  held_config_.reset();
  return {};
}

void PageSession::Disconnect() {
  if (port_) {
    port_->Close();
  }
  port_.reset();
}

Outcome<Done, PageResult> PageSession::PortOpen() const {
  if (connected()) {
    return Done{};
  }
  return PageResult{false, "Not connected: press Connect (or Demo) first."};
}

// A click lives in listen_box_ alone until Save copies it into the record, so this call drops a
// click not yet saved. Load, Default and a successful SetSlot or SetSlotCodes all end with it.
void PageSession::ShowRecordFlags() {
  listen_box_[0] = record_.config().listen_can0 == 1;
  listen_box_[1] = record_.config().listen_can1 == 1;
}

PageResult PageSession::ReadVersion() {
  if (const Outcome<Done, PageResult> open = PortOpen(); !open) {
    return open.error();
  }
  const Outcome<FirmwareVersion> version = tarvel::ReadFirmwareVersion(*port_);
  if (!version) {
    return Failed(version.fault());
  }
  version_ = *version;
  return {};
}

PageResult PageSession::ReadCounters(double now_s) {
  if (const Outcome<Done, PageResult> open = PortOpen(); !open) {
    return open.error();
  }
  const Outcome<StatusCounters> counters = ReadStatusCounters(*port_);
  if (!counters) {
    return Failed(counters.fault());
  }
  counters_ = *counters;
  // Cleared first, so the connection's first read leaves both empty. A failed read has returned
  // above with last_read_ untouched, so the next answer is compared over the longer gap: answers
  // at 10 s and 30 s, with a failure at 20 s, are compared over 20 s.
  counter_change_.reset();
  bus_reading_.reset();
  if (last_read_) {
    counter_change_ = CompareCounters(last_read_->first, counters_, now_s - last_read_->second);
    bus_reading_ = ReadBus(*counter_change_, held_config_);
  }
  // Replaced only after the comparison, which would otherwise set this read against itself.
  last_read_ = {counters_, now_s};
  return {};
}

PageResult PageSession::Load() {
  if (const Outcome<Done, PageResult> open = PortOpen(); !open) {
    return open.error();
  }
  const Outcome<RepeaterConfig> loaded = LoadConfig(*port_);
  if (!loaded) {
    return Failed(loaded.fault());
  }
  record_.Load(*loaded);
  held_config_ = *loaded;
  codes_given_ = {};
  ShowRecordFlags();
  return {};
}

PageResult PageSession::Save() {
  if (const Outcome<Done, PageResult> open = PortOpen(); !open) {
    return open.error();
  }
  if (!record_.Writable()) {
    return {false, UnsetSlotsText(record_)};
  }
  // The request below takes its configuration from the record, so the boxes must go into it first.
  record_.SetListen(listen_box_[0] ? 1 : 0, listen_box_[1] ? 1 : 0);
  SaveRequest request;
  // The configuration handed in is ignored: the record is wanted whole, whatever the repeater
  // holds.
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
      // What the repeater now holds can differ from the record in its codes, where a slot was left
      // alone because its rate and sample point already matched; the record takes those codes
      // over.
      record_.Load(saved.now());
      held_config_ = saved.now();
      codes_given_ = {};
      ShowRecordFlags();
      return {true,
              std::string(kSaveSuccessText) + ": " + SavedText(saved, request.words) + "." + notes};
    case SaveOutcome::kPlanned:  // the page asks for neither
    case SaveOutcome::kStopped:
      return {false, "Nothing was written."};
    case SaveOutcome::kReadFailed: {
      PageResult failed = Failed(saved.fault);
      failed.text += " Nothing was written.";
      return failed;
    }
    case SaveOutcome::kDiffers:
      // No fault goes with this result. record_ and codes_given_ stay as they are, so the edits
      // are still there for another Save.
      return {false, Capitalised(WriteFailureText(saved.write, "press Load")) + ": " +
                         ReadBackDifferences(saved.plan.config, saved.write.stored) +
                         ". Load shows what it holds."};
    case SaveOutcome::kNotWritten:
    case SaveOutcome::kUnknown:
      break;
  }
  return {false,
          std::string(kCommunicationFailureText) + ": " +
              WriteFailureText(saved.write, "press Load") + ".",
          saved.fault};
}

PageUpdate PageSession::Update(const UpdateImage& image, const UpdateChoices& choices,
                               UpdateProgress& progress) {
  if (const Outcome<Done, PageResult> open = PortOpen(); !open) {
    // No port: not even the version before could be read, and nothing was sent.
    PageUpdate not_sent{{}, open.error()};
    not_sent.update.outcome = CheckedUpdateOutcome::kVersionBeforeFailed;
    return not_sent;
  }
  const CheckedUpdateResult result =
      RunCheckedUpdate(*port_, CheckedOptionsFor(image, choices), progress);
  PageUpdate ended{result, {result.succeeded(), CheckedUpdateText(result)}};
  // These three outcomes pass a link fault on; for any other, ended.fault stays empty even when ok
  // is false.
  switch (result.outcome) {
    case CheckedUpdateOutcome::kVersionBeforeFailed:
    case CheckedUpdateOutcome::kTransferFailed:
    case CheckedUpdateOutcome::kVersionAfterFailed:
      ended.ended.fault = result.fault;
      break;
    default:
      break;
  }
  // The version after overrides the one before, so version_ ends as the last one read; with
  // neither, it keeps its earlier value.
  if (result.version_before) {
    version_ = *result.version_before;
  }
  if (result.version_after) {
    version_ = *result.version_after;
  }
  return ended;
}

bool PageSession::SetSlot(int slot, int rate_position, int sample_point_position) {
  if (slot < 0 || slot >= kSlotCount) {
    return false;
  }
  // The model lives for this call only: both picks must be accepted before Confirm gives a timing.
  // The record changes after the last check, so a false return leaves it untouched.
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
  // The codes are checked before the casts to eight bits, which would turn 256 into 0.
  // TimingFromCodes then derives the rate and sample point anew, so those carried in `timing` are
  // not used.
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
  // Any channel but 0 counts as CAN1. AfterListenClick gets the boxes as they stand after the
  // toggle: with CAN1 on, a click on CAN0 first makes both on, then CAN1 is cleared.
  const int clicked = channel == 0 ? 0 : 1;
  listen_box_[clicked] = !listen_box_[clicked];
  const ListenBoxes boxes = AfterListenClick({listen_box_[0], listen_box_[1]}, clicked);
  listen_box_[0] = boxes.can0;
  listen_box_[1] = boxes.can1;
}

}  // namespace tarvel::web
