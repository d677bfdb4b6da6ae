// The configuration an operator is editing before it is written, and which of its slots hold a
// timing the operator chose or read: a slot never loaded or set still holds the start-up zero
// codes, which are no rate of the table, and writing it would throw away the repeater's own.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "device/repeater_config.h"

namespace tarvel {

class WorkingRecord {
 public:
  const RepeaterConfig& config() const { return config_; }

  // The repeater's configuration as read: every slot known.
  void Load(const RepeaterConfig& config);
  // Every slot at the default timing, flags off: every slot known.
  void SetDefault();
  // Slot index 0..kSlotCount-1 takes the chosen timing; other indices change nothing.
  void SetSlot(int index, const BitTiming& timing);
  void SetListen(std::int32_t can0, std::int32_t can1);

  bool SlotKnown(int index) const;
  // Every slot loaded or set: only then may the record be written.
  bool Writable() const;
  // 1-based numbers of the slots never loaded or set.
  std::vector<int> UnsetSlots() const;

 private:
  RepeaterConfig config_;
  std::array<bool, kSlotCount> known_{};
};

// Why a record that is not Writable was not written: "Nothing was written: User BPS 2 and 5 were
// never loaded or set. Press Load first (or set every slot)."
std::string UnsetSlotsText(const WorkingRecord& record);

}  // namespace tarvel
