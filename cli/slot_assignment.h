// The arguments of `tarvelctl config set`: SLOT=RATE@SP assignments and the listen mode, checked
// against the bit-rate table before anything is sent.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/rate_text.h"
#include "device/repeater_config.h"
#include "link/outcome.h"
#include "operations/config_change.h"
#include "timing/bit_rate_table.h"
#include "timing/bit_timing.h"

namespace tarvel::cli {

// SLOT=RATE@SP as the operations layer takes it (slots 1..6).
using tarvel::SlotAssignment;

enum class ListenMode { kNone, kCan0, kCan1 };

// "3=500@75", "3=500k@87.5%" (rates and sample points as rate_text.h reads them). The pair must be
// one the table holds; when it is not, the error names the nearest rates or, for a rate present,
// its nearest sample points.
Outcome<SlotAssignment, std::string> ParseSlotAssignment(std::string_view text,
                                                         const BitRateTable& table);
// All assignments; a slot named twice is refused.
Outcome<std::vector<SlotAssignment>, std::string> ParseSlotAssignments(
    std::span<const std::string> texts, const BitRateTable& table);
// "can0", "can1" or "none" ("off", as config prints it), in either case.
Outcome<ListenMode, std::string> ParseListenMode(std::string_view text);
// Every --listen given: one mode, however often it was repeated; two different ones are refused.
Outcome<ListenMode, std::string> ParseListenModes(std::span<const std::string> texts);

// The table entry for (rate, sample point), or an error naming the nearest choices the table holds.
Outcome<BitTiming, std::string> FindTiming(const BitRateTable& table, int bit_rate_kbps,
                                           const SamplePointQuery& sample_point);
// "sample points are in percent: 87.5?" when the sample point was typed as a fraction (0.875)
// and one of the candidates has the percentage it stands for; empty otherwise.
std::string PercentHint(const SamplePointQuery& sample_point,
                        const std::vector<BitTiming>& candidates);
// The rate entry for a rate, or an error naming the nearest rates the table holds.
Outcome<const BitRateEntry*, std::string> FindRate(const BitRateTable& table, int bit_rate_kbps);

// The configuration with the assignments and the listen mode (if given) applied. Listen modes
// exclude each other: choosing one clears the other.
RepeaterConfig ApplyChanges(RepeaterConfig config, std::span<const SlotAssignment> assignments,
                            std::optional<ListenMode> listen);

}  // namespace tarvel::cli
