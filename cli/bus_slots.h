// Slots checked against the bus they serve before anything is written: `config set` and
// `config apply` refuse a slot that does not suit (unless forced), and `config set SLOT=RATE`
// takes the best codes for the bus.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/slot_assignment.h"
#include "device/repeater_config.h"
#include "link/outcome.h"
#include "timing/bit_rate_table.h"
#include "timing/bus_description.h"

namespace tarvel::cli {

struct BusAssignments {
  std::vector<SlotAssignment> assignments;
  std::array<bool, kSlotCount> codes_given{};  // the slots that take searched codes
  std::vector<std::string> notes;              // which codes were chosen and why; forced slots
};

// SLOT=RATE@SP as ParseSlotAssignments reads it, and with a bus also SLOT=RATE: the best codes
// for the rate on that bus. Each slot is judged against the bus; one that does not suit is
// refused with the reason unless `force`.
Outcome<BusAssignments, std::string> ParseAssignmentsForBus(
    std::span<const std::string> texts, const BitRateTable& table,
    const std::optional<BusDescription>& bus, bool force);

// Done when the slot's timing suits the bus (or has no rate to judge: such a slot is left to the
// other checks); else "slot 2: 500 kbit/s at 87 % does not suit the bus: <reason>".
Outcome<Done, std::string> CheckSlotSuits(int slot, const BitTiming& timing,
                                          const BusDescription& bus);

// The refusal of a slot that does not suit, saying how to write it anyway.
std::string MisfitRefusal(const std::string& misfit);

}  // namespace tarvel::cli
