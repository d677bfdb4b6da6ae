// A scripted serial line for tests: the far end's bytes arrive at given times of a fake millisecond
// clock, and everything written is recorded. Time moves only when the port waits (or a test
// advances it), so receive windows run without sleeping and always the same way.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "link/serial_backend.h"

namespace tarvel::testing {

class FakeSerialLine {
 public:
  using WriteHandler = std::function<void(FakeSerialLine&, std::span<const std::uint8_t>)>;

  // The clock. It starts at start_ms (choose a value near 2^32 to cross the wrap).
  explicit FakeSerialLine(std::uint32_t start_ms = 1000) : now_ms_(start_ms) {}
  std::uint32_t now_ms() const { return now_ms_; }
  void Advance(std::uint32_t ms) { now_ms_ += ms; }

  // Bytes from the far end, queued at an absolute time or after a delay from now.
  void DeliverAt(std::uint32_t time_ms, std::vector<std::uint8_t> bytes);
  void DeliverAfter(std::uint32_t delay_ms, std::vector<std::uint8_t> bytes) {
    DeliverAt(now_ms_ + delay_ms, std::move(bytes));
  }
  // Called for every successful write, after it is recorded: a scripted repeater answers here.
  void OnWrite(WriteHandler handler) { on_write_ = std::move(handler); }

  // What the port wrote, one entry per Write, with the time of each.
  const std::vector<std::vector<std::uint8_t>>& writes() const { return writes_; }
  const std::vector<std::uint32_t>& write_times() const { return write_times_; }
  // Bytes that have arrived and not been read.
  std::size_t queued() const;
  // Bytes scheduled for later.
  std::size_t pending() const;
  // Nothing queued and nothing scheduled.
  bool drained() const { return arrivals_.empty(); }

  // The device: refuse the next opens, or vanish (every later write and read fails).
  void set_refuse_open(bool refuse) { refuse_open_ = refuse; }
  void Vanish() { vanished_ = true; }
  bool is_open() const { return open_; }
  const std::vector<std::string>& opened_devices() const { return opened_devices_; }
  int close_count() const { return close_count_; }
  // How often the port asked for queued bytes and how often it waited.
  int read_calls() const { return read_calls_; }
  int wait_calls() const { return wait_calls_; }

 private:
  friend class FakeSerialBackend;

  struct Arrival {
    std::uint32_t time_ms;
    std::vector<std::uint8_t> bytes;
  };
  bool Arrived(const Arrival& arrival) const;
  // Time from now until the earliest scheduled arrival, if any comes within limit_ms.
  bool NextArrivalWithin(std::uint32_t limit_ms, std::uint32_t& delay_ms) const;

  std::uint32_t now_ms_;
  std::vector<Arrival> arrivals_;  // in order of delivery; the front may be partly read
  std::size_t front_offset_ = 0;
  std::vector<std::vector<std::uint8_t>> writes_;
  std::vector<std::uint32_t> write_times_;
  WriteHandler on_write_;
  std::vector<std::string> opened_devices_;
  bool refuse_open_ = false;
  bool vanished_ = false;
  bool open_ = false;
  int close_count_ = 0;
  int read_calls_ = 0;
  int wait_calls_ = 0;
};

// A back-end driven by line; the test keeps line to script and inspect it.
std::unique_ptr<SerialBackend> MakeFakeSerialBackend(std::shared_ptr<FakeSerialLine> line);

}  // namespace tarvel::testing
