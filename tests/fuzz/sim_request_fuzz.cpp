// Arbitrary requests into tarvel-sim's repeater model, and arbitrary bytes on the simulator's line:
// the model must answer every request with its reply code, the refusal code or nothing, and keep
// its update record consistent; the simulator must schedule its writes in time order.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "fuzz_check.h"
#include "sim/model/repeater_model.h"
#include "sim/model/simulator.h"

namespace {

using tarvel::fuzz::Check;

// Requests of the input, each preceded by its length byte.
void HandleRequests(std::span<const std::uint8_t> bytes) {
  tarvel::sim::RepeaterModel model;
  while (!bytes.empty()) {
    const std::size_t length = std::min<std::size_t>(bytes[0], bytes.size() - 1);
    const auto request = bytes.subspan(1, length);
    bytes = bytes.subspan(1 + length);
    const tarvel::sim::ModelReply reply = model.Handle(request);
    if (reply.payload && !request.empty()) {
      Check(!reply.payload->empty());
      const std::uint8_t code = reply.payload->front();
      Check(code == (request[0] | 0x80) || code == 0x7F);
    }
    const tarvel::sim::UpdateRecord& update = model.update();
    Check(update.image.size() <= update.announced_length ||
          update.state == tarvel::sim::UpdateState::kIdle);
  }
}

// The bytes arrive on the line in chunks a few milliseconds apart, paced.
void ReceiveOnLine(std::span<const std::uint8_t> bytes) {
  tarvel::sim::LineTiming timing;
  timing.pace = true;
  tarvel::sim::Simulator sim({}, {}, timing);
  tarvel::sim::SimTime now{};
  tarvel::sim::SimTime last_due{};
  constexpr std::size_t kChunk = 17;
  for (std::size_t offset = 0; offset < bytes.size(); offset += kChunk) {
    sim.Receive(bytes.subspan(offset, std::min(kChunk, bytes.size() - offset)), now);
    now += std::chrono::milliseconds(3);
    for (const tarvel::sim::TimedWrite& write : sim.TakeDue(now)) {
      Check(write.due >= last_due && write.due <= now);
      last_due = write.due;
    }
    sim.TakeEvents();
  }
  now += std::chrono::seconds(10);
  sim.TakeDue(now);
  Check(!sim.NextDue());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  HandleRequests(bytes);
  ReceiveOnLine(bytes);
  return 0;
}
