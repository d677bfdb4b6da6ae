// What the bit-rate selection dialog shows and decides, apart from its windows: the texts of its
// two lists, when OK may be enabled, and which timing OK hands back. The dialog feeds it the
// positions its list boxes report; the model checks every position against the table, so that no
// notice, however it comes, reads outside the table or yields a timing that is not one of its
// entries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "timing/bit_rate_table.h"
#include "timing/bit_timing.h"

namespace tarvel {

// A list position that names no item (what a list box reports with nothing selected).
inline constexpr std::int32_t kNoListPosition = -1;

class BpsSetModel {
 public:
  // Reads `table`, which must outlive the model and stay unchanged while it is used.
  explicit BpsSetModel(const BitRateTable& table);

  // "%d Kbps" for every rate entry, in table order: position i of the rate list is entry i.
  std::vector<std::string> RateItems() const;

  // The rate list reports a selection change; position is its selected item now. For a rate of
  // the table: returns true, the sample-point list is to be filled anew with SamplePointItems()
  // and left without a selection, and OK is disabled. For any other position: returns false and
  // nothing changes.
  bool SelectRate(std::int32_t position);

  // "%d %%" for every sample point of the rate last selected, ascending; empty before any.
  const std::vector<std::string>& SamplePointItems() const { return sample_point_items_; }

  // The sample-point list reports a selection change. For one of its items: returns true and OK
  // is enabled. For any other position: returns false and nothing changes.
  bool SelectSamplePoint(std::int32_t position);

  bool OkEnabled() const { return ok_enabled_; }

  // OK, with the positions both lists report at this moment. The table's timing for them when OK
  // is enabled, the rate is the one whose sample points the list shows, and the sample point is
  // one of them; nothing otherwise (the dialog must then stay open and keep its result).
  std::optional<BitTiming> Confirm(std::int32_t rate_position,
                                   std::int32_t sample_point_position) const;

 private:
  const BitRateTable& table_;
  std::int32_t filled_rate_ = kNoListPosition;  // rate whose sample points the list holds
  std::vector<std::string> sample_point_items_;
  bool ok_enabled_ = false;
};

}  // namespace tarvel
