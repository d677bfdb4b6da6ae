/*
 * Turns command-line words into table-checked slot timings and a listen mode, then lays them over
 * a configuration. ParseSlotAssignments hands each argument to ParseSlotAssignment, which cuts it
 * into slot, rate and sample point and has FindTiming look the pair up, with FindRate finding the
 * rate first. Failures come back as text inside an Outcome, and ParseSlotAssignment puts the
 * quoted argument in front of them. ApplyChanges does no checking of its own and relies on slot
 * numbers that have passed through this path.
 */
#include "cli/slot_assignment.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <set>

namespace tarvel::cli {
namespace {

// The whole text must be the number: "3x" leaves ptr short of end and is refused, as are a leading
// space or plus sign, an empty text and a value that does not fit an int.
std::optional<int> ParseInt(std::string_view text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end) {
    return std::nullopt;
  }
  return value;
}

// The closest values below and above `wanted` among the ascending `values` (one or two of them).
std::string NearestOf(const std::vector<int>& values, int wanted, std::string_view unit) {
  // lower_bound finds the first value not less than wanted, which is why the list must be
  // ascending. For 250 and 500 with 300 wanted the text becomes "250 or 500"; beyond either end of
  // the list just one neighbour is named.
  const auto above = std::lower_bound(values.begin(), values.end(), wanted);
  std::vector<int> nearest;
  if (above != values.begin()) {
    nearest.push_back(*(above - 1));
  }
  if (above != values.end()) {
    nearest.push_back(*above);
  }
  std::string text;
  for (const int value : nearest) {
    text += (text.empty() ? "" : " or ") + std::to_string(value) + std::string(unit);
  }
  return text;
}

// A sample point typed as a fraction (0.875) read as the percentage it stands for ("87.5").
std::optional<SamplePointQuery> AsPercent(const SamplePointQuery& query) {
  // A query with a whole part, or without decimals, cannot be a fraction of one and gets no
  // conversion.
  if (query.whole_pct != 0 || query.decimals == 0) {
    return std::nullopt;
  }
  // Moving the point two places: 0.875 is 87.5, 0.8 is 80.
  const std::string digits = std::to_string(query.scaled);
  // With scaled 875 and decimals 3, one decimal remains and the point goes in before the last
  // digit: 87.5. With scaled 8 and decimals 1 the result is -1, so one zero is appended: 80.
  const int decimals = query.decimals - 2;
  std::string text = digits;
  if (decimals > 0) {
    text.insert(text.size() - static_cast<std::size_t>(decimals), 1, '.');
  } else {
    text.append(static_cast<std::size_t>(-decimals), '0');
  }
  const Outcome<SamplePointQuery, std::string> percent = ParseSamplePoint(text);
  return percent ? std::optional(*percent) : std::nullopt;
}

}  // namespace

// The converted percentage must match a candidate before it is suggested, so the hint does not
// send the user to a value that would be refused as well.
std::string PercentHint(const SamplePointQuery& sample_point,
                        const std::vector<BitTiming>& candidates) {
  const std::optional<SamplePointQuery> percent = AsPercent(sample_point);
  if (!percent) {
    return {};
  }
  for (const BitTiming& timing : candidates) {
    if (percent->Matches(timing)) {
      return "sample points are in percent: " + percent->text + "?";
    }
  }
  return {};
}

// The pointer refers to the table's entry rather than a copy, so it must not be used once the
// table is gone.
Outcome<const BitRateEntry*, std::string> FindRate(const BitRateTable& table, int bit_rate_kbps) {
  std::vector<int> rates;
  for (const BitRateEntry& rate : table.Rates()) {
    if (rate.bit_rate_kbps == bit_rate_kbps) {
      return &rate;
    }
    rates.push_back(rate.bit_rate_kbps);
  }
  const std::string refused =
      "no bit rate of " + std::to_string(bit_rate_kbps) + " kbit/s can be set";
  // 500000 typed for 500 kbit/s: the rate was given in bit/s.
  if (bit_rate_kbps % 1000 == 0 &&
      std::find(rates.begin(), rates.end(), bit_rate_kbps / 1000) != rates.end()) {
    // 500000 with a rate of 500 in the table ends in "500k?". A multiple of 1000 whose thousandth
    // is no rate falls through to the nearest rates instead.
    return FailWith(refused + "; rates are in kbit/s: " + std::to_string(bit_rate_kbps / 1000) +
                    "k?");
  }
  return FailWith(refused + "; nearest: " + NearestOf(rates, bit_rate_kbps, ""));
}

Outcome<BitTiming, std::string> FindTiming(const BitRateTable& table, int bit_rate_kbps,
                                           const SamplePointQuery& sample_point) {
  const Outcome<const BitRateEntry*, std::string> rate = FindRate(table, bit_rate_kbps);
  if (!rate) {
    return FailWith(rate.error());
  }
  // Both lists serve the error texts below; a matching entry returns before they are needed.
  std::vector<int> sample_points;
  std::vector<BitTiming> timings;
  std::optional<BitTiming> same_whole;
  for (const SamplePointEntry& entry : (*rate)->sample_points) {
    const BitTiming timing = ToBitTiming(**rate, entry);
    if (sample_point.Matches(timing)) {
      return timing;
    }
    // An entry may share the query's whole percent and still not match, because its real sample
    // point differs. It is kept to explain the refusal.
    if (entry.sample_point_pct == sample_point.whole_pct) {
      same_whole = timing;
    }
    sample_points.push_back(entry.sample_point_pct);
    timings.push_back(timing);
  }
  const std::string wanted = "no sample point of " + sample_point.text + " % at " +
                             std::to_string(bit_rate_kbps) + " kbit/s";
  // The fraction is tested first: 0.875 has a whole part of 0, so the nearest entries would be
  // looked up around 0 and mislead.
  if (const std::string hint = PercentHint(sample_point, timings); !hint.empty()) {
    return FailWith(wanted + "; " + hint);
  }
  // This has to precede the nearest values, since NearestOf compares whole percents and would
  // offer the very number just refused.
  if (same_whole) {
    return FailWith(wanted + ": its " + std::to_string(same_whole->sample_point_pct) +
                    " % entry samples at " + RealSamplePointText(*same_whole) + " %");
  }
  return FailWith(wanted + "; nearest: " + NearestOf(sample_points, sample_point.whole_pct, " %"));
}

Outcome<SlotAssignment, std::string> ParseSlotAssignment(std::string_view text,
                                                         const BitRateTable& table) {
  std::string quoted = "'";
  quoted.append(text);
  quoted += '\'';
  const std::size_t equals = text.find('=');
  const std::size_t at = text.find('@');
  // With '@' known to follow '=', the unsigned length at - equals - 1 below cannot wrap around. In
  // "3=500@75" equals is 1 and at is 5, so the rate is the 3 characters from position 2.
  if (equals == std::string_view::npos || at == std::string_view::npos || at < equals) {
    return FailWith(quoted + " is not SLOT=RATE@SAMPLE_POINT (for instance 1=250@75)");
  }
  const std::optional<int> slot = ParseInt(text.substr(0, equals));
  if (!slot) {
    return FailWith(quoted + ": the slot is a number from 1 to " + std::to_string(kSlotCount));
  }
  if (*slot < 1 || *slot > kSlotCount) {
    return FailWith(quoted + ": slots are numbered 1 to " + std::to_string(kSlotCount));
  }
  const Outcome<std::int32_t, std::string> rate =
      ParseBitRateKbps(text.substr(equals + 1, at - equals - 1));
  if (!rate) {
    return FailWith(quoted + ": " + rate.error());
  }
  const Outcome<SamplePointQuery, std::string> sample_point = ParseSamplePoint(text.substr(at + 1));
  if (!sample_point) {
    return FailWith(quoted + ": " + sample_point.error());
  }
  Outcome<BitTiming, std::string> timing = FindTiming(table, *rate, *sample_point);
  if (!timing) {
    return FailWith(quoted + ": " + timing.error());
  }
  // The slot stays numbered from 1 here; ApplyChanges turns it into an index.
  return SlotAssignment{*slot, *timing};
}

Outcome<std::vector<SlotAssignment>, std::string> ParseSlotAssignments(
    std::span<const std::string> texts, const BitRateTable& table) {
  std::vector<SlotAssignment> assignments;
  std::set<int> slots;
  for (const std::string& text : texts) {
    Outcome<SlotAssignment, std::string> assignment = ParseSlotAssignment(text, table);
    if (!assignment) {
      return FailWith(assignment.error());
    }
    // insert reports false when the slot is already in the set. The first error ends the whole
    // call, so a caller gets all assignments or none.
    if (!slots.insert(assignment->slot).second) {
      return FailWith("slot " + std::to_string(assignment->slot) + " is named twice");
    }
    assignments.push_back(*assignment);
  }
  return assignments;
}

Outcome<ListenMode, std::string> ParseListenMode(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    // Only the ASCII letters are folded, independent of the locale; the error below still shows
    // the text as it was typed.
    c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  if (lower == "can0") {
    return ListenMode::kCan0;
  }
  if (lower == "can1") {
    return ListenMode::kCan1;
  }
  // "off" as config prints it ("CAN0 listen mode  off").
  if (lower == "none" || lower == "off") {
    return ListenMode::kNone;
  }
  return FailWith("listen mode '" + std::string(text) + "' is not can0, can1 or none (off)");
}

Outcome<ListenMode, std::string> ParseListenModes(std::span<const std::string> texts) {
  std::optional<ListenMode> chosen;
  for (const std::string& text : texts) {
    const Outcome<ListenMode, std::string> mode = ParseListenMode(text);
    if (!mode) {
      return mode;
    }
    if (chosen && *chosen != *mode) {
      // The refusal is already certain here; this only picks the wording. can0 with can1 gets the
      // first message, none with can0 the second.
      const bool both = (*chosen == ListenMode::kCan0 && *mode == ListenMode::kCan1) ||
                        (*chosen == ListenMode::kCan1 && *mode == ListenMode::kCan0);
      return FailWith(
          both ? "--listen can0 and can1: at most one channel may listen; give one of them"
               : "--listen given twice with different modes; give one: can0, can1 or none");
    }
    chosen = *mode;
  }
  if (!chosen) {
    return FailWith("--listen needs a mode: can0, can1 or none");
  }
  return *chosen;
}

RepeaterConfig ApplyChanges(RepeaterConfig config, std::span<const SlotAssignment> assignments,
                            std::optional<ListenMode> listen) {
  for (const SlotAssignment& assignment : assignments) {
    // The slot must be at least 1, or the subtraction wraps to a huge index. Slots without an
    // assignment keep the timing they had.
    config.slots[static_cast<std::size_t>(assignment.slot - 1)] = assignment.timing;
  }
  if (listen) {
    // Both flags are written each time, so kNone clears the two of them; without a listen mode
    // neither is touched.
    config.listen_can0 = *listen == ListenMode::kCan0 ? 1 : 0;
    config.listen_can1 = *listen == ListenMode::kCan1 ? 1 : 0;
  }
  return config;
}

}  // namespace tarvel::cli
