/*
 * Reads bit rates and sample points without floating point, so that a typed decimal is compared
 * exactly. ParseDecimal turns the text into an integer mantissa and a count of decimals; the two
 * public parsers strip their unit first, then scale by powers of ten. SamplePointQuery carries
 * these integers on to Matches, which tests them against one timing at a time. The remaining
 * functions go the other way, from a timing to text.
 */
#include "cli/rate_text.h"

#include <cstdio>
#include <optional>

namespace tarvel::cli {
namespace {

struct DecimalText {
  std::int64_t mantissa = 0;  // every digit, the point left out
  int decimals = 0;
};

// Digits with at most one point between digits; no signs, no exponents. Nine digits at most, so
// that every later product stays far inside 64 bits.
std::optional<DecimalText> ParseDecimal(std::string_view text) {
  constexpr int kMaxDigits = 9;
  DecimalText number;
  int digits = 0;
  bool point = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A point counts only between characters and only once. Any other point falls through to the
    // digit test and is refused there, so ".5", "5." and "1.2.3" all fail, while "87.5" gives
    // mantissa 875 and decimals 1.
    if (c == '.' && !point && i > 0 && i + 1 < text.size()) {
      point = true;
      continue;
    }
    // The digit count goes up only for a real digit, as the earlier tests end the condition first.
    // Leading zeros count too.
    if (c < '0' || c > '9' || ++digits > kMaxDigits) {
      return std::nullopt;
    }
    number.mantissa = number.mantissa * 10 + (c - '0');
    number.decimals += point ? 1 : 0;
  }
  if (digits == 0) {
    return std::nullopt;
  }
  return number;
}

// "'text'". Appended piece by piece: GCC 12 at -O3 sees a false overlap in "'" + text + "'".
std::string Quoted(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '\'';
  quoted.append(text);
  quoted += '\'';
  return quoted;
}

std::int64_t PowerOfTen(int exponent) {
  std::int64_t value = 1;
  for (int i = 0; i < exponent; ++i) {
    value *= 10;
  }
  return value;
}

}  // namespace

Outcome<std::int32_t, std::string> ParseBitRateKbps(std::string_view text) {
  const std::string quoted = Quoted(text);
  std::int64_t kbps_per_unit = 1;
  std::string_view number_text = text;
  if (!number_text.empty() && (number_text.back() == 'k' || number_text.back() == 'K')) {
    number_text.remove_suffix(1);
  } else if (!number_text.empty() && number_text.back() == 'M') {
    number_text.remove_suffix(1);
    kbps_per_unit = 1000;
  }
  const std::optional<DecimalText> number = ParseDecimal(number_text);
  if (!number) {
    return FailWith(quoted + " is not a bit rate (for instance 500, 500k or 1M)");
  }
  const std::int64_t divisor = PowerOfTen(number->decimals);
  const std::int64_t scaled_kbps = number->mantissa * kbps_per_unit;
  // "0.5M" is mantissa 5 with one decimal: 5 * 1000 = 5000 divides by 10 and gives 500. "0.0005M"
  // is 5000 over 10000, half a kbit/s, and is refused instead of rounded.
  if (scaled_kbps % divisor != 0) {
    return FailWith(quoted + " is not a whole number of kbit/s");
  }
  return static_cast<std::int32_t>(scaled_kbps / divisor);
}

Outcome<SamplePointQuery, std::string> ParseSamplePoint(std::string_view text) {
  if (!text.empty() && text.back() == '%') {
    text.remove_suffix(1);
  }
  const std::optional<DecimalText> number = ParseDecimal(text);
  if (!number || number->decimals > kMaxSamplePointDecimals) {
    return FailWith(Quoted(text) + " is not a sample point (a percentage such as 75 or 87.5)");
  }
  SamplePointQuery query;
  query.decimals = number->decimals;
  query.scaled = number->mantissa;
  // Integer division cuts the decimals off: 875 / 10 is 87. Matches uses this value only when no
  // decimals were typed, so "87.0" is compared by its real sample point, not by the whole percent.
  query.whole_pct = static_cast<std::int32_t>(number->mantissa / PowerOfTen(number->decimals));
  query.text = std::string(text);
  return query;
}

bool SamplePointQuery::Matches(const BitTiming& timing) const {
  if (decimals == 0) {
    return timing.sample_point_pct == whole_pct;
  }
  // Rounded in integers: quanta to the sample point x 100 x 10^decimals over quanta per bit.
  const std::int64_t quanta = QuantaPerBit(timing.seg_a, timing.seg_b, timing.seg_c);
  const std::int64_t to_sample = QuantaToSample(timing.seg_a, timing.seg_b);
  const std::int64_t numerator = to_sample * 100 * PowerOfTen(decimals);
  // Adding half the divisor rounds to nearest, with everything doubled to stay in integers. For
  // "87.5", 14 of 16 quanta give (28000 + 16) / 32 = 875, a match; 41 of 47 give (82000 + 47) / 94
  // = 872, none. The quanta per bit must be above zero.
  return (2 * numerator + quanta) / (2 * quanta) == scaled;
}

std::string SlotRateText(const BitTiming& timing) {
  return std::to_string(timing.bit_rate_kbps) + " kbit/s at " +
         std::to_string(timing.sample_point_pct) + " %";
}

// The three printed decimals are trimmed from the end. The loop stops at the point at the latest,
// so zeros of the whole part stay: 100.000 becomes "100." and then "100".
std::string RealSamplePointText(const BitTiming& timing) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", RealSamplePointPct(timing));
  std::string result = text;
  // 87.500 reads as 87.5, 75.000 as 75.
  while (result.back() == '0') {
    result.pop_back();
  }
  if (result.back() == '.') {
    result.pop_back();
  }
  return result;
}

}  // namespace tarvel::cli
