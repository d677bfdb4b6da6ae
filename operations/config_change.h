// What a configuration write would change, decided once for every front end: which slots differ,
// which slots already run the wanted rate and sample point (left alone unless the operator gave
// codes), the listen rule, and the warning for rates the clock cannot make exactly.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "device/repeater_config.h"
#include "timing/bit_timing.h"

namespace tarvel {

// One slot the operator names, 1..kSlotCount as the window numbers them ("User BPS 1").
struct SlotAssignment {
  int slot = 0;
  BitTiming timing;
};

struct ConfigChange {
  std::string item;    // "User BPS 2", "CAN1 listen mode"
  std::string before;  // "250 Kbps,  75 % (0F 03 03 02)", "off"
  std::string after;
  int slot = 0;  // 1..kSlotCount for a slot, so that a front end can name it its own way; 0: a flag
};

// Per slot and listen flag, what the repeater holds and what would be written, compared as they
// travel (codes and flags).
std::vector<ConfigChange> DiffConfigs(const RepeaterConfig& current, const RepeaterConfig& wanted);

// The configuration to write: wanted, except that a slot whose wanted bit rate and sample point
// are those the repeater already runs keeps the repeater's codes (the same rate is no change),
// unless codes_given says the operator chose that slot's codes.
struct PlannedWrite {
  RepeaterConfig config;
  std::vector<int> left_alone;  // 1-based slots kept because they already run the wanted rate
};
PlannedWrite PlanWrite(const RepeaterConfig& current, const RepeaterConfig& wanted,
                       const std::array<bool, kSlotCount>& codes_given = {});

// The listen rule: the operator may switch on at most one channel's listen mode. A repeater
// that reports both on is shown as it is.
bool BothListenModes(const RepeaterConfig& config);
inline constexpr const char* kBothListenModesText =
    "both listen modes are on: at most one channel may listen";

// The two listen boxes of a window or page. After a click the clicked channel keeps the state the
// click gave it and the other channel is off, so an operator never ticks both.
struct ListenBoxes {
  bool can0 = false;
  bool can1 = false;
  friend bool operator==(const ListenBoxes&, const ListenBoxes&) = default;
};
ListenBoxes AfterListenClick(ListenBoxes boxes, int clicked_channel);

// Real bit rates further than this from the nominal one earn a warning.
inline constexpr double kRateWarningPct = 1.0;
// "slot 2: 11 kbit/s at 87 % really runs at 11718.750 bit/s (+6.534 %)" for each assignment whose
// real bit rate is more than kRateWarningPct off its nominal one.
std::vector<std::string> RateWarnings(const std::vector<SlotAssignment>& assignments);
// The slots of wanted that differ on the wire from current, as assignments.
std::vector<SlotAssignment> ChangedSlots(const RepeaterConfig& current,
                                         const RepeaterConfig& wanted);

}  // namespace tarvel
