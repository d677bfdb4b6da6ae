// The simulated repeater on its line: bytes in, frames recognised, faults applied, replies
// scheduled as timed writes. No I/O of its own: the caller reads the line, hands the bytes in with
// the time they came, and writes what falls due. Time is passed in, so tests need no sleeping.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "link/frame_codec.h"
#include "sim/model/faults.h"
#include "sim/model/repeater_model.h"
#include "sim/model/reply_shaping.h"
#include "sim/model/sim_time.h"

namespace tarvel::sim {

// The serial line's speed: 10 bits per byte (start, 8 data, stop) at 115200 bit/s.
inline constexpr std::int64_t kLineBitsPerSecond = 115'200;
inline constexpr std::int64_t kBitsPerByte = 10;
constexpr std::chrono::nanoseconds LineTime(std::size_t bytes) {
  return std::chrono::nanoseconds(static_cast<std::int64_t>(bytes) * kBitsPerByte * 1'000'000'000 /
                                  kLineBitsPerSecond);
}

struct LineTiming {
  // Take the line's time for every byte, both ways; otherwise answer at once.
  bool pace = false;
  // The time the device takes to store one firmware block before acknowledging it.
  std::chrono::milliseconds flash{0};
};

struct TimedWrite {
  SimTime due;
  std::vector<std::uint8_t> bytes;  // may be empty when only the hangup is due
  bool hang_up_after = false;       // close the line once these bytes are out
};

struct SimEvent {
  enum class Kind {
    kRequest,      // an accepted request frame; text: its bytes on the wire, in hex
    kIgnored,      // a frame or request with no reply; text: what and why
    kRefused,      // a request refused by the device; text: why (for the operator)
    kUpdateEnded,  // an EndUpdate came: the received image is final
  };
  SimTime time;
  Kind kind;
  std::string text;
};

class Simulator {
 public:
  Simulator(PowerOnState power_on, std::vector<Fault> start_faults, LineTiming timing);

  // Bytes read from the line at `now`.
  void Receive(std::span<const std::uint8_t> bytes, SimTime now);
  // When the next write falls due; nothing while none is pending.
  std::optional<SimTime> NextDue() const;
  // The writes due at `now`, in order.
  std::vector<TimedWrite> TakeDue(SimTime now);
  // What happened since the last call, in order.
  std::vector<SimEvent> TakeEvents();

  // Back to the start at `now`: the model's power-on state (its buses start again from `now`),
  // the start faults, an empty record, nothing pending and no partial frame.
  void Reset(SimTime now = {});
  // The line was closed and opened anew: what was under way on it is gone; the record stays.
  void LineDropped();

  RepeaterModel& model() { return model_; }
  FaultTable& faults() { return faults_; }
  // Every accepted request payload since the last reset, in order, also the unanswered ones.
  const std::vector<std::vector<std::uint8_t>>& requests() const { return requests_; }

 private:
  void HandleFrame(std::span<const std::uint8_t> payload, SimTime received_at);
  // Paced, each piece waits for the line to carry the one before it.
  void ScheduleReply(const ShapedReply& reply, SimTime ready, bool hang_up);
  void Schedule(TimedWrite write);
  void Note(SimTime time, SimEvent::Kind kind, std::string text);

  PowerOnState power_on_;
  std::vector<Fault> start_faults_;
  LineTiming timing_;
  RepeaterModel model_;
  FaultTable faults_;
  FrameCollector collector_;
  std::vector<std::uint8_t> wire_;  // the bytes of the frame being collected, from its STX
  std::vector<std::vector<std::uint8_t>> requests_;
  std::vector<TimedWrite> pending_;  // ordered by due time
  std::vector<SimEvent> events_;
  SimTime rx_line_free_{};  // paced: when the last byte read has wholly "arrived"
  SimTime tx_line_free_{};  // paced: when the last byte written has wholly left
};

}  // namespace tarvel::sim
