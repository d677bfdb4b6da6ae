// What the counters say about the two buses, once for every front end: which counters mean
// trouble, and a reading of each channel over an interval in words, with its likely causes.
//
// The repeater reports how many times things happened (frames, error frames, bus-off events,
// warnings), not the controller's transmit and receive error counters themselves, so no rule here
// leans on their levels (96, 128, 256): the rules read which counters moved, and which did not.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "device/repeater_config.h"
#include "operations/counter_change.h"

namespace tarvel {

// Errors, bus-off events and warnings: on a healthy bus they stay still. Frame counts do not.
bool IsTroubleCounter(int k);
// A trouble counter that rose in this comparison.
bool RoseInTrouble(const CounterComparison& comparison, int k);

enum class ChannelVerdict {
  kQuiet,    // nothing moved: no frames, no errors
  kHealthy,  // frames, and no trouble counter rose
  kTrouble,  // a trouble counter rose
};
// "quiet", "healthy", "trouble".
const char* VerdictName(ChannelVerdict verdict);

struct ChannelReading {
  int channel = 0;  // 0 for CAN0
  ChannelVerdict verdict = ChannelVerdict::kQuiet;
  // Its listen flag as read, when the configuration was read.
  std::optional<bool> listening;
  // What moved: "812 frames/s received, 810/s sent, no errors".
  std::string what;
  // The likely causes, the likeliest first, each a phrase: "a bit rate other than the bus's".
  std::vector<std::string> likely;
  // What the listen mode means for this bus, when it listens.
  std::string note;

  // "CAN0: trouble: 48 errors (4.8/s), nothing received; likely a bit rate other than the bus's,
  // or wiring ... ." in one line.
  std::string Text() const;
};

struct BusReading {
  double interval_s = 0;
  bool restarted = false;
  std::array<ChannelReading, 2> channels{};

  bool trouble() const;
  // The restart first when there was one, then each channel's Text.
  std::vector<std::string> Lines() const;
};

// "the repeater restarted: its counters count from zero again".
extern const char* const kRestartedText;

// The reading of both channels over a comparison. The configuration read from the repeater gives
// the listen flags and the slots' bit rates; without it the readings say less.
BusReading ReadBus(const CounterComparison& comparison,
                   const std::optional<RepeaterConfig>& config = std::nullopt);

// A rate as the readings write it: "812", "4.8", "0.05".
std::string RateText(double per_s);

}  // namespace tarvel
