// One repeater on one serial port, as Python sees it: opened at construction (115200 8N1),
// closed by close(), the end of a with block or the object's end. Each call is one operation of
// tarvelctl's, run with the GIL released so that threads drive several repeaters at once; one
// thread at a time uses a repeater (a second waits for the first).
#pragma once

#include <pybind11/pybind11.h>

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cli/update_image.h"
#include "device/repeater_config.h"
#include "device/status_counters.h"
#include "link/serial_port.h"
#include "operations/config_change.h"
#include "python/signal_check.h"

namespace tarvel::python {

namespace py = pybind11;

// What write_config did.
struct WriteConfigResult {
  bool written = false;         // the write was sent and the read-back holds it
  bool dry_run = false;         // planned only
  bool acknowledged = false;    // the repeater acknowledged the write (a lost one is noted)
  std::vector<int> left_alone;  // slots that already ran the wanted rate: kept as they were
  std::vector<std::string> notes;
  RepeaterConfig before;   // what the repeater held before
  RepeaterConfig planned;  // what was (or would be) written
  RepeaterConfig after;    // what the repeater holds now, as read back (before, when unwritten)
  std::string text;        // tarvelctl's sentence of what was done
};

// What update did.
struct UpdateResult {
  bool written = false;  // the repeater took the whole image
  bool dry_run = false;
  bool skipped = false;  // the repeater already runs the manifest's version: nothing written
  std::int32_t image_bytes = 0;
  std::uint16_t crc = 0;
  std::int32_t acknowledged_bytes = 0;
  std::optional<FirmwareVersion> version_before;
  std::optional<FirmwareVersion> version_after;
  double transfer_seconds = 0;
  double total_seconds = 0;
  std::string text;  // tarvelctl's closing words
};

struct WriteConfigRequest {
  std::vector<SlotAssignment> assignments;
  std::array<bool, kSlotCount> codes_given{};
  std::optional<bool> listen_can0;  // nothing: the listen flags as they are
  std::optional<bool> listen_can1;
  bool dry_run = false;
};

struct UpdateRequest {
  cli::ChosenImage image;  // read and checked: bytes, text, digest, manifest, expected version
  bool force = false;      // also: write a manifest's version into a unit that already runs it
  bool dry_run = false;
  bool allow_downgrade = false;      // write a manifest's image older than the unit's version
  py::object progress = py::none();  // progress(acknowledged_bytes, image_bytes)
};

// update()'s options as tarvelctl's sentences name them here: "force=True", "trusted_key".
cli::UpdateWords PythonUpdateWords();

class Repeater {
 public:
  // `port` as tarvelctl's -p takes it: a device, or usb:, serial:, id: naming exactly one.
  explicit Repeater(const std::string& port);
  ~Repeater();
  Repeater(const Repeater&) = delete;
  Repeater& operator=(const Repeater&) = delete;

  const std::string& port() const { return device_; }
  const std::string& spec() const { return spec_; }
  bool closed();
  void Close();

  FirmwareVersion Version();
  StatusCounters Counters();
  RepeaterConfig Config();
  WriteConfigResult WriteConfig(const WriteConfigRequest& request);
  UpdateResult Update(const UpdateRequest& request);

 private:
  // Runs the exchanges of `operation` with the GIL released and the port locked; afterwards,
  // when Ctrl-C came meanwhile, closes the port and raises KeyboardInterrupt.
  template <typename Operation>
  auto Run(Operation&& operation) -> decltype(operation());

  std::string spec_;
  std::string device_;
  SerialPort port_;
  SignalCheck signals_;  // the port's stop check in the main thread
  std::mutex mutex_;
};

}  // namespace tarvel::python
