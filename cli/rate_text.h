// Bit rates and sample points as people type them: "500", "500k", "1M"; "87", "87.5", "87.5%".
// Pure text handling, checked against the table elsewhere.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "link/outcome.h"
#include "timing/bit_timing.h"

namespace tarvel::cli {

// A bare number is kbit/s; "k" (or "K") says so explicitly, "M" means Mbit/s. Decimals are taken
// when the result is a whole number of kbit/s ("0.5M" is 500).
Outcome<std::int32_t, std::string> ParseBitRateKbps(std::string_view text);

// A sample point as typed. A whole number names the table's entry by its whole percent; with
// decimals it names the entry whose real sample point, rounded to that many decimals, is the
// value ("87.5" is the 87 % entry that samples at 87.5 %, not the one at 87.23 %).
struct SamplePointQuery {
  std::int32_t whole_pct = 0;  // the part before the point
  int decimals = 0;            // digits after the point, 0 to kMaxSamplePointDecimals
  std::int64_t scaled = 0;     // the value times 10^decimals
  std::string text;            // as typed, without "%", for messages

  bool Matches(const BitTiming& timing) const;
};
inline constexpr int kMaxSamplePointDecimals = 3;

// An optional "%" after the number.
Outcome<SamplePointQuery, std::string> ParseSamplePoint(std::string_view text);

// "250 kbit/s at 75 %": a slot's rate as tarvelctl names it (the whole-percent sample point that
// names the table's entry).
std::string SlotRateText(const BitTiming& timing);

// "87.234" style: the real sample point with the decimals that tell entries apart.
std::string RealSamplePointText(const BitTiming& timing);

}  // namespace tarvel::cli
