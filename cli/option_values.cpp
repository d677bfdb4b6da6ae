/*
 * Parses numeric option values into a number or a refusal in the tool's wording. Seconds and
 * percentages share LeadingNumber, which splits a text into number and unit, and each parser then
 * decides which units and ranges it takes. Counts go straight to an integer parse, since they have
 * neither fraction nor unit.
 */
#include "cli/option_values.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string>

namespace tarvel::cli {
namespace {

// Strips spaces only; a tab stays and makes the value a refusal.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') {
    text.remove_prefix(1);
  }
  while (!text.empty() && text.back() == ' ') {
    text.remove_suffix(1);
  }
  return text;
}

// A plain decimal number (digits with at most one point, no sign or exponent) and what follows it.
struct Number {
  double value = 0;
  std::string_view rest;
};

// Splits "500 ms" into 500 and "ms". A second point ends the number, so "1.2.3" gives 1.2 and
// ".3", which the callers then refuse as a unit. Signs are not taken, so "-1" yields nothing.
std::optional<Number> LeadingNumber(std::string_view text) {
  std::size_t end = 0;
  bool point = false;
  while (end < text.size() &&
         ((text[end] >= '0' && text[end] <= '9') || (text[end] == '.' && !point))) {
    point = point || text[end] == '.';
    ++end;
  }
  const std::string_view digits = text.substr(0, end);
  if (digits.empty() || digits == ".") {
    return std::nullopt;
  }
  Number number;
  const std::string copy(digits);  // from_chars takes no leading point on every library
  // ".5" becomes "0.5" before parsing.
  const std::string normal = copy.front() == '.' ? "0" + copy : copy;
  const auto [ptr, ec] =
      std::from_chars(normal.data(), normal.data() + normal.size(), number.value);
  // A number too large for a double ends here as no number at all.
  if (ec != std::errc() || ptr != normal.data() + normal.size() || !std::isfinite(number.value)) {
    return std::nullopt;
  }
  number.rest = Trimmed(text.substr(end));
  return number;
}

std::string Refusal(std::string_view option, std::string_view takes, std::string_view text) {
  return std::string(option) + " takes " + std::string(takes) + ", not '" + std::string(text) + "'";
}

}  // namespace

Outcome<double, std::string> ParseSeconds(std::string_view option, std::string_view text) {
  const std::string takes = "seconds (1, 0.5, 2s or 500ms)";
  const std::optional<Number> number = LeadingNumber(Trimmed(text));
  // LeadingNumber gives nothing for "-1", so the minus is looked for here to answer with the range
  // instead of the list of forms.
  if (!number && Trimmed(text).starts_with('-')) {
    return FailWith(std::string(option) + " takes seconds greater than 0");
  }
  if (!number) {
    return FailWith(Refusal(option, takes, text));
  }
  double seconds = number->value;
  // "500ms" gives 500 / 1000 = 0.5; no unit and "s" leave the number as it is.
  if (number->rest == "ms") {
    seconds /= 1000;
  } else if (!number->rest.empty() && number->rest != "s") {
    return FailWith(Refusal(option, takes, text));
  }
  // Tested after the conversion, so "0", "0s" and "0ms" are all refused.
  if (!(seconds > 0)) {
    return FailWith(std::string(option) + " takes seconds greater than 0");
  }
  return seconds;
}

Outcome<double, std::string> ParsePercent(std::string_view option, std::string_view text) {
  const std::optional<Number> number = LeadingNumber(Trimmed(text));
  // Zero passes, unlike in ParseSeconds, and there is no upper limit: "150%" returns 150.
  if (!number || (!number->rest.empty() && number->rest != "%")) {
    if (Trimmed(text).starts_with('-')) {
      return FailWith(std::string(option) + " takes a percentage of 0 or more");
    }
    return FailWith(Refusal(option, "a percentage (0.5 or 0.5%)", text));
  }
  return number->value;
}

Outcome<std::int32_t, std::string> ParseCount(std::string_view option, std::string_view text,
                                              std::string_view what) {
  const std::string_view trimmed = Trimmed(text);
  std::int32_t count = 0;
  const auto [ptr, ec] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), count);
  const std::string takes = "a number of " + std::string(what) + " greater than 0";
  // The end pointer is checked before the error code. "2.5" stops at the point and "abc" at its
  // start, so both are refused as not whole; "+5" is too, since from_chars takes no plus sign.
  if (trimmed.empty() || ptr != trimmed.data() + trimmed.size()) {
    return FailWith(Refusal(option, "a whole number of " + std::string(what), text));
  }
  // On overflow from_chars still moves past all the digits, so "9999999999" passes the test above
  // and is caught here.
  if (ec == std::errc::result_out_of_range) {
    return FailWith(Refusal(option, takes, text));
  }
  // from_chars does accept a minus, so "-3" parses and is refused here together with "0".
  if (ec != std::errc() || count <= 0) {
    return FailWith(std::string(option) + " takes " + takes);
  }
  return count;
}

}  // namespace tarvel::cli
