/*
 * Backs a choice in two steps, a bit rate and then one of its sample points. Selecting a rate
 * refills the sample-point texts and withdraws OK; selecting a sample point grants it. Confirming
 * changes nothing and looks the timing up from the positions passed in.
 */
#include "operations/bps_set_model.h"

#include "timing/text_format.h"

#include <cstddef>
#include <utility>

namespace tarvel {

BpsSetModel::BpsSetModel(const BitRateTable& table) : table_(table) {}

std::vector<std::string> BpsSetModel::RateItems() const {
  std::vector<std::string> items;
  const std::int32_t count = table_.BitRateCount();
  items.reserve(static_cast<std::size_t>(count > 0 ? count : 0));
  for (std::int32_t position = 0; position < count; ++position) {
    const BitRateEntry* rate = table_.BitRateIndex(position);
    // Stops instead of skipping, since a gap would shift later texts away from their table
    // positions.
    if (rate == nullptr) {
      break;
    }
    items.push_back(KbpsText(rate->bit_rate_kbps));
  }
  return items;
}

bool BpsSetModel::SelectRate(std::int32_t position) {
  const BitRateEntry* rate = table_.BitRateIndex(position);
  if (rate == nullptr) {
    return false;
  }
  // Built aside, so that an exception on the way leaves the old list, its rate and the OK state
  // matching.
  std::vector<std::string> items;
  items.reserve(rate->sample_points.size());
  for (const SamplePointEntry& point : rate->sample_points) {
    items.push_back(std::to_string(point.sample_point_pct) + " %");
  }
  sample_point_items_ = std::move(items);
  filled_rate_ = position;
  ok_enabled_ = false;
  return true;
}

bool BpsSetModel::SelectSamplePoint(std::int32_t position) {
  if (position < 0 || static_cast<std::size_t>(position) >= sample_point_items_.size()) {
    return false;
  }
  ok_enabled_ = true;
  return true;
}

std::optional<BitTiming> BpsSetModel::Confirm(std::int32_t rate_position,
                                              std::int32_t sample_point_position) const {
  // With the list filled for rate 2, a report of rate 3 yields nothing, even if sample point 0
  // exists in both.
  if (!ok_enabled_ || rate_position != filled_rate_ || sample_point_position < 0) {
    return std::nullopt;
  }
  const BitRateEntry* rate = table_.BitRateIndex(rate_position);
  if (rate == nullptr ||
      static_cast<std::size_t>(sample_point_position) >= rate->sample_points.size()) {
    return std::nullopt;
  }
  return ToBitTiming(*rate, rate->sample_points[static_cast<std::size_t>(sample_point_position)]);
}

}  // namespace tarvel
