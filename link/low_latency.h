// USB serial adapters hold received bytes for a while (16 ms by default for FTDI chips) before
// passing them on, which adds up over the many short exchanges of a firmware update. Their drivers
// pass bytes on at once in low-latency mode.
#pragma once

namespace tarvel {

enum class LowLatency {
  kEnabled,      // the driver now runs the port in low-latency mode (or already did)
  kUnsupported,  // the port has no such setting (a pseudo-terminal, a non-Linux system)
  kRefused,      // the driver has the setting but would not change it
};

// Asks the driver of the open terminal fd for low-latency mode. Never fails the caller: the port
// works either way, only more slowly.
LowLatency RequestLowLatency(int fd);

}  // namespace tarvel
