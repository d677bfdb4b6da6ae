// Everything the web page shows and does, apart from drawing: the open port, the configuration
// record with its two listen boxes and the last values read. Each operation returns how it ended
// (a PageResult), the text of it made from the operations layer's words; the page's script draws
// that and what the operation left behind. What a reply, a failure, a write and an image mean is
// the operations layer's.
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

// How one of the session's operations ended: ok, the text the page shows beside the control
// (the success text of Save, otherwise empty on success; what happened on failure), and how the
// exchange that failed ended, when one did.
struct PageResult {
  bool ok = true;
  std::string text = {};
  std::optional<LinkFault> fault = std::nullopt;
};

// How an update ended: the checked update's result, and the page's result of it (ok when the
// update succeeded, a dry run included; text: how it ended and what the repeater reports after).
struct PageUpdate {
  CheckedUpdateResult update;
  PageResult ended;
};

class PageSession {
 public:
  // The trace's sink points back at the session.
  PageSession(const PageSession&) = delete;
  PageSession& operator=(const PageSession&) = delete;

  // bit_rates: the table whose entries SetSlot takes; it must outlive the session.
  explicit PageSession(const BitRateTable& bit_rates) : bit_rates_(bit_rates) {}

  // Opens `device` on `backend`, closing any port open before; on failure the text says why.
  PageResult Connect(std::unique_ptr<SerialBackend> backend, const std::string& device);
  void Disconnect();
  bool connected() const { return port_ != nullptr && port_->IsOpen(); }

  // The operations that talk to the repeater; each says how it ended (PageResult).
  PageResult ReadVersion();
  // The counters, read at now_s (the page's clock, in seconds), are compared with the last read
  // this connection answered through the counter model: counter_change() and bus_reading() then
  // hold what changed and what it says of both buses (nothing after the connection's first read).
  PageResult ReadCounters(double now_s = 0);
  PageResult Load();
  // Takes the listen flags from the boxes into the record, reads what the repeater holds, writes
  // the record where it changes something and reads it back. Writes nothing, and says why, while
  // a slot was never loaded or set.
  PageResult Save();
  // The checked update of `image` (the operator has confirmed it); progress sees the transfer. An
  // image outside the size rule is never written; one that recognisably is no raw firmware image
  // only with write_foreign, the operator's second confirmation. With a manifest the image must
  // be the one it describes, and the version after must be its. A dry run reads the version and
  // says what an update would do (kPlanned, kSkipped, kDowngradeRefused), writing nothing.
  // The result's text says how it ended and what the repeater reports afterwards; version() is the
  // version read last (after, or else before the update).
  PageUpdate Update(const UpdateImage& image, const UpdateChoices& choices,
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
  // Every frame sent and every read since the page opened, in tarvelctl's --trace lines.
  const std::string& trace() const { return trace_text_; }

 private:
  // Starts an operation: a port must be open. Done, or the result that says why not.
  Outcome<Done, PageResult> PortOpen() const;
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
};

}  // namespace tarvel::web
