/*
 * Feeds received bytes through the frame collector to the repeater model and queues the replies as
 * timed writes. Receive cuts out the frames, HandleFrame applies faults and asks the model, and
 * ScheduleReply spreads the shaped reply over pending_, from which TakeDue hands out what has
 * fallen due. Nothing here waits: time comes in as an argument, and NextDue tells when the next
 * write is due. Notes on what happened gather in events_ until TakeEvents.
 */
#include "sim/model/simulator.h"

#include <algorithm>
#include <array>
#include <utility>

#include "device/command_codes.h"
#include "link/wire_trace.h"
#include "sim/model/reply_shaping.h"
#include "sim/model/text_fields.h"

namespace tarvel::sim {

Simulator::Simulator(PowerOnState power_on, std::vector<Fault> start_faults, LineTiming timing)
    : power_on_(power_on),
      start_faults_(std::move(start_faults)),
      timing_(timing),
      model_(power_on) {
  Reset();
}

void Simulator::Reset(SimTime now) {
  // A fresh model is needed, since RepeaterModel::Reset alone would keep the image versions
  // learned meanwhile.
  model_ = RepeaterModel(power_on_);
  model_.Reset(now);
  faults_ = {};
  for (const Fault& fault : start_faults_) {
    faults_.Set(fault);
  }
  requests_.clear();
  LineDropped();
}

// Clears only what belongs to the connection; the model, the faults and the recorded requests
// carry on.
void Simulator::LineDropped() {
  collector_.Reset();
  wire_.clear();
  pending_.clear();
  rx_line_free_ = {};
  tx_line_free_ = {};
}

void Simulator::Receive(std::span<const std::uint8_t> bytes, SimTime now) {
  // Paced, a byte has "arrived" only when the line could have carried it.
  SimTime arrival = timing_.pace ? std::max(rx_line_free_, now) : now;
  const SimTime chunk_start = arrival;
  std::size_t index = 0;
  for (const std::uint8_t byte : bytes) {
    ++index;
    if (timing_.pace) {
      // Measured from the start of the chunk. rx_line_free_ carries the last arrival over to the
      // next call, so chunks queue up behind each other.
      arrival = chunk_start + LineTime(index);
    }
    if (byte == kStx) {
      wire_.clear();
    }
    if (byte == kStx || collector_.collecting()) {
      wire_.push_back(byte);
    }
    // Asked before Push, which may end the collecting. An ETX outside a frame is passed over
    // without a note.
    const bool was_collecting = collector_.collecting();
    const bool accepted = collector_.Push(byte);
    if (byte != kEtx || !was_collecting) {
      continue;
    }
    if (!accepted) {
      Note(arrival, SimEvent::Kind::kIgnored, "rejected frame " + HexBytes(wire_, ""));
      continue;
    }
    Note(arrival, SimEvent::Kind::kRequest, HexBytes(wire_, ""));
    wire_.clear();
    const auto payload = collector_.payload();
    HandleFrame(std::vector<std::uint8_t>(payload.begin(), payload.end()), arrival);
  }
  if (timing_.pace) {
    rx_line_free_ = arrival;
  }
}

void Simulator::HandleFrame(std::span<const std::uint8_t> payload, SimTime received_at) {
  if (payload.empty()) {
    Note(received_at, SimEvent::Kind::kIgnored, "frame without payload");
    return;
  }
  requests_.emplace_back(payload.begin(), payload.end());
  const std::vector<Fault> applied = faults_.Take(payload);
  if (FindFault(applied, FaultKind::kHangupAfter) != nullptr) {
    Note(received_at, SimEvent::Kind::kIgnored, "no reply: the line goes (fault hangup-after)");
    // The model does not see this request, so its state stays unchanged; an empty write carries
    // the hang-up.
    Schedule({received_at, {}, true});
    return;
  }

  ModelReply reply = model_.Handle(payload, received_at);
  if (!reply.note.empty()) {
    Note(received_at, SimEvent::Kind::kRefused, reply.note);
  }
  if (reply.update_ended) {
    Note(received_at, SimEvent::Kind::kUpdateEnded, {});
  }
  if (!reply.payload) {
    Note(received_at, SimEvent::Kind::kIgnored,
         "unknown command " + HexBytes(payload.first(1), ""));
    return;
  }
  // Checked after Handle, so the request has taken effect although its reply is lost. A block sent
  // again then meets the repeat case in RepeaterModel::WriteBlock.
  if (FindFault(applied, FaultKind::kSilent) != nullptr) {
    Note(received_at, SimEvent::Kind::kIgnored, "no reply (fault silent)");
    return;
  }

  SimTime ready = received_at;
  if (payload[0] == kCmdWriteUpdateBlock) {
    ready += timing_.flash;
  }
  // Frames are counted only here, so ignored and silenced requests do not bring a hangup-after
  // fault closer to its end.
  ScheduleReply(ShapeReply(std::move(*reply.payload), payload[0], applied), ready,
                faults_.CountReplyFrame(payload));
}

void Simulator::ScheduleReply(const ShapedReply& reply, SimTime ready, bool hang_up) {
  ready += reply.delay;
  std::size_t start = 0;
  for (std::size_t piece = 0; piece < reply.pieces; ++piece) {
    // Rounding down the running total spreads the remainder and still ends at the last byte: 10
    // bytes in 4 parts end at 2, 5, 7 and 10.
    const std::size_t end = reply.bytes.size() * (piece + 1) / reply.pieces;
    TimedWrite write;
    write.bytes.assign(reply.bytes.begin() + static_cast<std::ptrdiff_t>(start),
                       reply.bytes.begin() + static_cast<std::ptrdiff_t>(end));
    write.due = ready;
    if (timing_.pace) {
      // The write lands whole once the line could have carried its last byte.
      write.due = std::max(tx_line_free_, ready) + LineTime(write.bytes.size());
      tx_line_free_ = write.due;
    }
    write.hang_up_after = hang_up && piece + 1 == reply.pieces;
    ready = write.due + reply.gap;
    start = end;
    Schedule(std::move(write));
  }
}

void Simulator::Schedule(TimedWrite write) {
  // upper_bound places a write behind those with the same due time, so parts without a gap keep
  // their order.
  const auto after =
      std::upper_bound(pending_.begin(), pending_.end(), write.due,
                       [](SimTime due, const TimedWrite& pending) { return due < pending.due; });
  pending_.insert(after, std::move(write));
}

void Simulator::Note(SimTime time, SimEvent::Kind kind, std::string text) {
  events_.push_back({time, kind, std::move(text)});
}

std::optional<SimTime> Simulator::NextDue() const {
  if (pending_.empty()) {
    return std::nullopt;
  }
  return pending_.front().due;
}

std::vector<TimedWrite> Simulator::TakeDue(SimTime now) {
  // pending_ is sorted by due time, so the first later write ends the batch; one due exactly now
  // is included.
  const auto end = std::find_if(pending_.begin(), pending_.end(),
                                [&](const TimedWrite& write) { return write.due > now; });
  std::vector<TimedWrite> due(std::make_move_iterator(pending_.begin()),
                              std::make_move_iterator(end));
  pending_.erase(pending_.begin(), end);
  return due;
}

std::vector<SimEvent> Simulator::TakeEvents() {
  return std::exchange(events_, {});
}

}  // namespace tarvel::sim
