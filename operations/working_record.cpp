/*
 * Holds the configuration being edited beside one flag per slot, which Load, SetDefault and
 * SetSlot turn on and no method turns off. Writable and UnsetSlots read those flags, and
 * UnsetSlotsText puts the open slots into words. Nothing here blocks a write, so the caller has to
 * ask Writable first.
 */
#include "operations/working_record.h"

#include <algorithm>

namespace tarvel {

void WorkingRecord::Load(const RepeaterConfig& config) {
  config_ = config;
  known_.fill(true);
}

void WorkingRecord::SetDefault() {
  Load(DefaultConfig());
}

void WorkingRecord::SetSlot(int index, const BitTiming& timing) {
  if (index < 0 || index >= kSlotCount) {
    return;
  }
  config_.slots[static_cast<std::size_t>(index)] = timing;
  known_[static_cast<std::size_t>(index)] = true;
}

// Leaves known_ alone: setting the listen modes does not make a record writable.
void WorkingRecord::SetListen(std::int32_t can0, std::int32_t can1) {
  config_.listen_can0 = can0;
  config_.listen_can1 = can1;
}

bool WorkingRecord::SlotKnown(int index) const {
  return index >= 0 && index < kSlotCount && known_[static_cast<std::size_t>(index)];
}

bool WorkingRecord::Writable() const {
  return std::all_of(known_.begin(), known_.end(), [](bool known) { return known; });
}

std::vector<int> WorkingRecord::UnsetSlots() const {
  std::vector<int> slots;
  for (int index = 0; index < kSlotCount; ++index) {
    if (!SlotKnown(index)) {
      slots.push_back(index + 1);
    }
  }
  return slots;
}

std::string UnsetSlotsText(const WorkingRecord& record) {
  const std::vector<int> slots = record.UnsetSlots();
  if (slots.empty()) {
    return {};
  }
  std::string list = "User BPS " + std::to_string(slots.front());
  for (std::size_t i = 1; i < slots.size(); ++i) {
    // The last number is joined with "and", earlier ones with a comma: slots 1, 2 and 5 give "User
    // BPS 1, 2 and 5".
    list += (i + 1 == slots.size() ? " and " : ", ") + std::to_string(slots[i]);
  }
  return "Nothing was written: " + list + (slots.size() == 1 ? " was" : " were") +
         " never loaded or set. Press Load first (or set every slot).";
}

}  // namespace tarvel
