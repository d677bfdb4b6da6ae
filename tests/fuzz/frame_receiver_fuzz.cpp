// Arbitrary bytes into the frame receiver: directly into a FrameCollector, and through
// ReceiveFrame with the bytes arriving in chunks at scripted times. The sanitizers catch any read
// or write out of bounds; the checks below catch a wrong accepted payload.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "fake_serial_line.h"
#include "fuzz_check.h"
#include "link/frame_codec.h"
#include "link/serial_port.h"
#include "link/transact.h"

namespace {

using tarvel::fuzz::Check;

void CollectAll(std::span<const std::uint8_t> bytes) {
  tarvel::FrameCollector collector;
  for (const std::uint8_t byte : bytes) {
    if (collector.Push(byte)) {
      const auto payload = collector.payload();
      Check(payload.size() <= static_cast<std::size_t>(tarvel::kReplyBufferSize - 2));
      // An accepted payload, encoded again, is accepted again with the same bytes.
      tarvel::FrameCollector again;
      bool accepted = false;
      for (const std::uint8_t b : tarvel::EncodeFrame(payload)) {
        accepted = again.Push(b);
      }
      Check(accepted && std::equal(payload.begin(), payload.end(), again.payload().begin(),
                                   again.payload().end()));
    }
  }
}

void ReceiveAll(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 2) {
    return;
  }
  // Two bytes of the input choose how it arrives: chunk size and time between chunks.
  // At most 256 chunks, so that one input runs a bounded number of windows.
  const std::uint32_t step_ms = bytes[1];
  const std::size_t chunk = std::max(std::size_t{1} + bytes[0] % 64U, bytes.size() / 256 + 1);
  bytes = bytes.subspan(2);

  auto line = std::make_shared<tarvel::testing::FakeSerialLine>(0xFFFFF000U);
  tarvel::SerialPort port(tarvel::testing::MakeFakeSerialBackend(line));
  Check(static_cast<bool>(port.Open(1)));
  std::uint32_t at_ms = line->now_ms();
  for (std::size_t offset = 0; offset < bytes.size(); offset += chunk) {
    const std::size_t end = std::min(bytes.size(), offset + chunk);
    line->DeliverAt(at_ms,
                    std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                                              bytes.begin() + static_cast<std::ptrdiff_t>(end)));
    at_ms += step_ms;
  }
  const std::size_t windows = bytes.size() / chunk + 2;
  for (std::size_t window = 0; window < windows && !line->drained(); ++window) {
    const tarvel::Outcome<std::vector<std::uint8_t>> reply = tarvel::ReceiveFrame(port);
    Check(!reply || reply->size() <= static_cast<std::size_t>(tarvel::kReplyBufferSize - 2));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  CollectAll(bytes);
  ReceiveAll(bytes);
  return 0;
}
