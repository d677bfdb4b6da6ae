/*
 * Plays scripted arrivals to a serial back-end on a clock that moves only when told to. The line
 * object holds all the state and the back-end is a thin shell over it, so a test can go on
 * scripting and inspecting while the port reads and writes. Arrivals are kept sorted by time,
 * which lets a reader stop at the first one still to come. The front one may be partly read, and
 * front_offset_ counts its bytes already taken.
 */
#include "fake_serial_line.h"

#include <algorithm>
#include <utility>

namespace tarvel::testing {
namespace {

// Signed distance from a to b on the wrapping millisecond clock.
std::int64_t Distance(std::uint32_t from_ms, std::uint32_t to_ms) {
  // The subtraction wraps and the cast gives it a sign: from 0xFFFFFFF0 to 0x10 is 32, not a huge
  // step back. This holds for times less than 2^31 ms apart.
  return static_cast<std::int32_t>(to_ms - from_ms);
}

}  // namespace

void FakeSerialLine::DeliverAt(std::uint32_t time_ms, std::vector<std::uint8_t> bytes) {
  // Keep arrivals in time order; equal times keep the order they were scripted in.
  if (arrivals_.empty() || Distance(arrivals_.back().time_ms, time_ms) >= 0) {
    arrivals_.push_back(Arrival{time_ms, std::move(bytes)});
    return;
  }
  // The last arrival is later than time_ms here, so the search always finds a place. With arrivals
  // at 100, 100 and 200, a new one for 100 goes just before 200.
  auto position = std::find_if(arrivals_.begin(), arrivals_.end(), [&](const Arrival& arrival) {
    return Distance(time_ms, arrival.time_ms) > 0;
  });
  if (position == arrivals_.begin() && front_offset_ != 0) {
    ++position;  // never in front of a partly read arrival
  }
  arrivals_.insert(position, Arrival{time_ms, std::move(bytes)});
}

bool FakeSerialLine::Arrived(const Arrival& arrival) const {
  return Distance(arrival.time_ms, now_ms_) >= 0;
}

std::size_t FakeSerialLine::queued() const {
  std::size_t count = 0;
  for (const Arrival& arrival : arrivals_) {
    if (!Arrived(arrival)) {
      break;  // arrivals are in time order
    }
    count += arrival.bytes.size();
  }
  // Only an arrived front can be partly read, so its taken bytes are in count and the result
  // cannot drop below zero. A front of 5 bytes with 2 read and 4 more behind it gives 7.
  return count - front_offset_;
}

std::size_t FakeSerialLine::pending() const {
  std::size_t count = 0;
  for (const Arrival& arrival : arrivals_) {
    if (!Arrived(arrival)) {
      count += arrival.bytes.size();
    }
  }
  return count;
}

bool FakeSerialLine::NextArrivalWithin(std::uint32_t limit_ms, std::uint32_t& delay_ms) const {
  for (const Arrival& arrival : arrivals_) {
    if (!Arrived(arrival)) {
      // The first arrival not yet due is also the earliest, so it alone decides the answer.
      const std::int64_t delay = Distance(now_ms_, arrival.time_ms);
      if (delay <= static_cast<std::int64_t>(limit_ms)) {
        delay_ms = static_cast<std::uint32_t>(delay);
        return true;
      }
      return false;
    }
  }
  return false;
}

class FakeSerialBackend final : public SerialBackend {
 public:
  explicit FakeSerialBackend(std::shared_ptr<FakeSerialLine> line) : line_(std::move(line)) {}

  Opened Open(const std::string& device) override {
    // Recorded before the refusal, so opened_devices() lists failed attempts too.
    line_->opened_devices_.push_back(device);
    if (line_->refuse_open_) {
      return SerialError{};
    }
    // Opening purges the input queue: what arrived before is gone.
    while (!line_->arrivals_.empty() && line_->Arrived(line_->arrivals_.front())) {
      line_->arrivals_.erase(line_->arrivals_.begin());
    }
    // A partly read front had arrived, so the purge removed it and its offset must go too.
    line_->front_offset_ = 0;
    line_->open_ = true;
    return Done{};
  }

  void Close() override {
    if (line_->open_) {
      line_->open_ = false;
      ++line_->close_count_;
    }
  }

  bool IsOpen() const override { return line_->open_; }

  int Write(const std::uint8_t* bytes, int count) override {
    if (!Usable()) {
      return 0;
    }
    // The handler gets this local copy, which stays valid even if writes_ grows while it runs.
    std::vector<std::uint8_t> written(bytes, bytes + count);
    line_->writes_.push_back(written);
    line_->write_times_.push_back(line_->now_ms_);
    if (line_->on_write_) {
      line_->on_write_(*line_, written);
    }
    return count;
  }

  int ReadQueued(std::uint8_t* buffer, int room) override {
    ++line_->read_calls_;
    if (!Usable()) {
      return 0;
    }
    int count = 0;
    auto& arrivals = line_->arrivals_;
    // One read may span arrivals: with room for 4 and arrivals of 3 and 5 bytes, it takes all of
    // the first and one byte of the second, leaving front_offset_ at 1.
    while (count < room && !arrivals.empty() && line_->Arrived(arrivals.front())) {
      const std::vector<std::uint8_t>& bytes = arrivals.front().bytes;
      while (count < room && line_->front_offset_ < bytes.size()) {
        buffer[count++] = bytes[line_->front_offset_++];
      }
      if (line_->front_offset_ == bytes.size()) {
        arrivals.erase(arrivals.begin());
        line_->front_offset_ = 0;
      }
    }
    return count;
  }

  std::uint32_t GetEventMask() override { return Usable() ? kEventRxChar : 0; }

  // Queued bytes return at once and the clock stands still. Otherwise the clock jumps to the next
  // arrival: with a timeout of 250 and bytes due in 40, it moves 40. When nothing comes, or the
  // line is closed or gone, the whole timeout passes.
  bool WaitForInput(std::uint32_t timeout_ms) override {
    ++line_->wait_calls_;
    if (Usable()) {
      if (line_->queued() > 0) {
        return true;
      }
      std::uint32_t delay_ms = 0;
      if (line_->NextArrivalWithin(timeout_ms, delay_ms)) {
        line_->now_ms_ += delay_ms;
        return true;
      }
    }
    line_->now_ms_ += timeout_ms;
    return false;
  }

  std::uint32_t NowMs() override { return line_->now_ms_; }

  SerialError LineLost() const override {
    return line_->vanished_ ? SerialError{5, "Input/output error"} : SerialError{};
  }

 private:
  bool Usable() const { return line_->open_ && !line_->vanished_; }

  std::shared_ptr<FakeSerialLine> line_;
};

std::unique_ptr<SerialBackend> MakeFakeSerialBackend(std::shared_ptr<FakeSerialLine> line) {
  return std::make_unique<FakeSerialBackend>(std::move(line));
}

}  // namespace tarvel::testing
