/*
 * Compares a held configuration with a wanted one and settles which slots and flags are to change.
 * Codes are compared by their low bytes and flags by whether they equal 1; nominal rates and
 * sample points matter only to PlanWrite, which uses them to keep a slot's held codes. No function
 * here needs a port or changes its caller's configurations.
 */
#include "operations/config_change.h"

#include <cmath>
#include <cstdio>

#include "operations/outcome_words.h"

namespace tarvel {
namespace {

// The slot as shown, with the low bytes that travel.
std::string SlotWithCodes(const BitTiming& t) {
  // The masks keep each code to two hex digits, so the text takes 14 characters and its
  // terminator.
  char codes[32];
  std::snprintf(codes, sizeof codes, " (%02X %02X %02X %02X)", t.prescaler & 0xFF, t.seg_a & 0xFF,
                t.seg_b & 0xFF, t.seg_c & 0xFF);
  return SlotText(t) + codes;
}

// XOR leaves the bits that differ and the mask drops those above the low byte: 0x10F and 0x00F
// differ by 0x100, so they count as the same code.
bool SameCodes(const BitTiming& a, const BitTiming& b) {
  return ((a.prescaler ^ b.prescaler) & 0xFF) == 0 && ((a.seg_a ^ b.seg_a) & 0xFF) == 0 &&
         ((a.seg_b ^ b.seg_b) & 0xFF) == 0 && ((a.seg_c ^ b.seg_c) & 0xFF) == 0;
}

bool SameRate(const BitTiming& a, const BitTiming& b) {
  return a.bit_rate_kbps == b.bit_rate_kbps && a.sample_point_pct == b.sample_point_pct;
}

// Follows the flag rule of DiffConfigs: a value such as 2 reads "off".
const char* OnOff(std::int32_t flag) {
  return flag == 1 ? "on" : "off";
}

}  // namespace

std::vector<ConfigChange> DiffConfigs(const RepeaterConfig& current, const RepeaterConfig& wanted) {
  std::vector<ConfigChange> changes;
  for (std::size_t s = 0; s < current.slots.size(); ++s) {
    if (!SameCodes(current.slots[s], wanted.slots[s])) {
      changes.push_back({"User BPS " + std::to_string(s + 1), SlotWithCodes(current.slots[s]),
                         SlotWithCodes(wanted.slots[s]), static_cast<int>(s) + 1});
    }
  }
  // A flag travels as one bit, set exactly when it is 1.
  if ((current.listen_can0 == 1) != (wanted.listen_can0 == 1)) {
    changes.push_back({"CAN0 listen mode", OnOff(current.listen_can0), OnOff(wanted.listen_can0)});
  }
  if ((current.listen_can1 == 1) != (wanted.listen_can1 == 1)) {
    changes.push_back({"CAN1 listen mode", OnOff(current.listen_can1), OnOff(wanted.listen_can1)});
  }
  return changes;
}

// Both configurations need their nominal rates and sample points filled in, since SameRate
// compares those fields and does not work them out from the codes.
PlannedWrite PlanWrite(const RepeaterConfig& current, const RepeaterConfig& wanted,
                       const std::array<bool, kSlotCount>& codes_given) {
  PlannedWrite plan{wanted, {}};
  for (std::size_t s = 0; s < plan.config.slots.size(); ++s) {
    const BitTiming& held = current.slots[s];
    // Only slots whose codes would have changed are listed in left_alone; a slot with identical
    // codes needs no note.
    if (!codes_given[s] && !SameCodes(held, wanted.slots[s]) && SameRate(held, wanted.slots[s])) {
      plan.config.slots[s] = held;
      plan.left_alone.push_back(static_cast<int>(s) + 1);
    }
  }
  return plan;
}

bool BothListenModes(const RepeaterConfig& config) {
  return config.listen_can0 == 1 && config.listen_can1 == 1;
}

// Any channel other than 0 is taken as CAN1. Switching a box off clears the other one as well.
ListenBoxes AfterListenClick(ListenBoxes boxes, int clicked_channel) {
  (clicked_channel == 0 ? boxes.can1 : boxes.can0) = false;
  return boxes;
}

std::vector<std::string> RateWarnings(const std::vector<SlotAssignment>& assignments) {
  std::vector<std::string> warnings;
  for (const SlotAssignment& assignment : assignments) {
    const BitTiming& t = assignment.timing;
    const double real_bps = ExactBitRateBps(t.prescaler, t.seg_a, t.seg_b, t.seg_c);
    const double nominal_bps = t.bit_rate_kbps * 1000.0;
    // Without a positive nominal rate there is nothing to divide by, so the slot gets no warning.
    if (nominal_bps <= 0) {
      continue;
    }
    // A real 11718.75 bit/s against a nominal 11000 gives 718.75 / 11000, or +6.534 %. A deviation
    // of exactly kRateWarningPct is still accepted.
    const double error_pct = (real_bps - nominal_bps) / nominal_bps * 100.0;
    if (std::fabs(error_pct) <= kRateWarningPct) {
      continue;
    }
    char text[160];
    std::snprintf(text, sizeof text,
                  "slot %d: %d kbit/s at %d %% really runs at %.3f bit/s (%+.3f %%)",
                  assignment.slot, t.bit_rate_kbps, t.sample_point_pct, real_bps, error_pct);
    warnings.emplace_back(text);
  }
  return warnings;
}

// Uses the same code comparison as DiffConfigs and returns the wanted timings in the form
// RateWarnings takes.
std::vector<SlotAssignment> ChangedSlots(const RepeaterConfig& current,
                                         const RepeaterConfig& wanted) {
  std::vector<SlotAssignment> changed;
  for (std::size_t s = 0; s < wanted.slots.size(); ++s) {
    if (!SameCodes(current.slots[s], wanted.slots[s])) {
      changed.push_back({static_cast<int>(s) + 1, wanted.slots[s]});
    }
  }
  return changed;
}

}  // namespace tarvel
