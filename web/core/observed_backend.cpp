/*
 * Write clears the count and the collector before forwarding a request; ReadQueued leaves the
 * collector's state standing, so one frame may arrive over several reads.
 */
#include "web/core/observed_backend.h"

namespace tarvel::web {

void ObservedBackend::Restart() {
  collector_.Reset();
  observation_ = {};
}

int ObservedBackend::Write(const std::uint8_t* bytes, int count) {
  Restart();
  return inner_->Write(bytes, count);
}

int ObservedBackend::ReadQueued(std::uint8_t* buffer, int room) {
  const int count = inner_->ReadQueued(buffer, room);
  observation_.bytes_received += count;
  for (int i = 0; i < count; ++i) {
    // A later valid frame replaces the earlier one.
    if (collector_.Push(buffer[i])) {
      const auto payload = collector_.payload();
      observation_.last_reply.emplace(payload.begin(), payload.end());
    }
  }
  return count;
}

}  // namespace tarvel::web
