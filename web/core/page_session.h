// Everything the web page shows and does, apart from drawing: the open port, the configuration
// record with its two listen boxes, the last values read, and the outcome of each operation as a
// text for the page. The page's script calls these and draws what they leave behind; what a reply,
// a failure, a write and an image mean is the operations layer's.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "device/firmware_update.h"
#include "device/repeater_config.h"
#include "device/status_counters.h"
#include "link/outcome.h"
#include "link/serial_port.h"
#include "link/wire_trace.h"
#include "operations/bus_reading.h"
#include "operations/checked_update.h"
#include "operations/counter_change.h"
#include "operations/frame_description.h"
#include "operations/image_manifest.h"
#include "operations/working_record.h"
#include "timing/bit_rate_table.h"

namespace tarvel::web {

// What the operator chose for an update, beside the image.
struct UpdateChoices {
  bool write_foreign = false;  // "Write anyway": an image that looks like another kind of file
  // The image's manifest and the image's SHA-256 (hexadecimal, as the page computed it).
  std::optional<ImageManifest> manifest = std::nullopt;
  std::string image_sha256 = {};
  bool rewrite_same_version = false;  // into a repeater that already runs the manifest's version
  bool allow_downgrade = false;       // a manifest's version older than the repeater's
  bool dry_run = false;
};

class PageSession {
 public:
  // The trace's sink points back at the session.
  PageSession(const PageSession&) = delete;
  PageSession& operator=(const PageSession&) = delete;

  // bit_rates: the table whose entries SetSlot takes; it must outlive the session.
  explicit PageSession(const BitRateTable& bit_rates) : bit_rates_(bit_rates) {}

  // Opens `device` on `backend`, closing any port open before. On failure message() says why.
  bool Connect(std::unique_ptr<SerialBackend> backend, const std::string& device);
  void Disconnect();
  bool connected() const { return port_ != nullptr && port_->IsOpen(); }

  // The operations that talk to the repeater. Each returns true on success; message() then holds
  // the success text (Save) or nothing, failure() nothing. On failure message() says what
  // happened, and failure() how the exchange that failed ended, when one did.
  bool ReadVersion();
  // The counters, read at now_s (the page's clock, in seconds), are compared with the last read
  // this connection answered through the counter model: counter_change() and bus_reading() then
  // hold what changed and what it says of both buses (nothing after the connection's first read).
  bool ReadCounters(double now_s = 0);
  bool Load();
  // Takes the listen flags from the boxes into the record, reads what the repeater holds, writes
  // the record where it changes something and reads it back. Writes nothing, and says why, while
  // a slot was never loaded or set.
  bool Save();
  // The checked update of `image` (the operator has confirmed it); progress sees the transfer. An
  // image outside the size rule is never written; one that recognisably is no raw firmware image
  // only with write_foreign, the operator's second confirmation. With a manifest the image must
  // be the one it describes, and the version after must be its. A dry run reads the version and
  // says what an update would do (kPlanned, kSkipped, kDowngradeRefused), writing nothing.
  // message() says how it ended and what the repeater reports afterwards; version() is the
  // version read last (after, or else before the update).
  CheckedUpdateResult Update(std::span<const std::uint8_t> image, const UpdateChoices& choices,
                             UpdateProgress& progress);

  // The operations on the record alone (no port needed).
  // Slot 0..5 takes the table's timing at these picker positions; false when they name none.
  // Save leaves such a slot alone where the repeater already runs its rate and sample point.
  bool SetSlot(int slot, int rate_position, int sample_point_position);
  // Slot 0..5 takes the codes of `timing` (its rate and sample point follow from them; the best
  // codes for a bus, which need not be the table's entry): Save
  // writes them even where the repeater runs the same rate and sample point through other codes.
  // False for codes outside the controller's limits.
  bool SetSlotCodes(int slot, const BitTiming& timing);
  void Default();
  // A click on a listen box: it toggles, and the other box clears.
  void ClickListen(int channel);

  const RepeaterConfig& record() const { return record_.config(); }
  // Loaded, Default, or every slot set: Save may write.
  bool can_save() const { return record_.Writable(); }
  bool listen_box(int channel) const { return listen_box_[channel == 0 ? 0 : 1]; }
  const FirmwareVersion& version() const { return version_; }
  const StatusCounters& counters() const { return counters_; }
  const std::optional<CounterComparison>& counter_change() const { return counter_change_; }
  const std::optional<BusReading>& bus_reading() const { return bus_reading_; }
  const std::string& message() const { return message_; }
  // Every frame sent and every read since the page opened, in tarvelctl's --trace lines.
  const std::string& trace() const { return trace_text_; }
  std::optional<Failure> failure() const {
    return fault_ ? std::optional<Failure>(fault_->failure) : std::nullopt;
  }

 private:
  // Starts an operation: a port must be open. Clears the outcome.
  bool Begin();
  // Notes the fault of a failed exchange, says it, and returns false.
  bool Fail(const LinkFault& fault);
  // The boxes show the record's flags again, as the window's ShowConfig does.
  void ShowRecordFlags();

  const BitRateTable& bit_rates_;
  std::string trace_text_;
  // The ports' clocks count from the page's start (performance.now), so one trace spans every
  // connection; it outlives each port that reports to it. A downloaded log is read later, away
  // from the page, so every byte of every frame is in it.
  WireTrace trace_{0, WireTrace::RawBytes::kAll, WireTrace::Naming{DescribeRequest, DescribeReply},
                   [this](const std::string& line) { trace_text_ += line + '\n'; }};
  std::unique_ptr<SerialPort> port_;
  WorkingRecord record_;
  // Slots given codes of their own (SetSlotCodes) since the last Load, Default or Save.
  std::array<bool, kSlotCount> codes_given_{};
  bool listen_box_[2] = {false, false};
  FirmwareVersion version_;
  StatusCounters counters_;
  // The last answered read of this connection and when it came, in seconds.
  std::optional<std::pair<StatusCounters, double>> last_read_;
  std::optional<CounterComparison> counter_change_;
  std::optional<BusReading> bus_reading_;
  // What the repeater was last seen to hold (Load, Save's read-back), for the readings' listen
  // modes and slot rates.
  std::optional<RepeaterConfig> held_config_;
  std::string message_;
  std::optional<LinkFault> fault_;
};

}  // namespace tarvel::web
