/*
 * Turns the figures typed for a bus into whole numbers of a smallest unit and builds a
 * BusDescription from them. ParseQuantity does the reading for all five parsers, which differ in
 * their unit table and wording. BusFromOptions runs them over the options given, keeps the
 * defaults for the others and has CheckBusDescription look at the result. Figure goes the other
 * way for BusText. The arithmetic is in integers, so a figure too fine for its unit is refused
 * instead of rounded.
 */
#include "cli/bus_options.h"

#include <array>
#include <span>

#include "operations/bus_description_check.h"

namespace tarvel::cli {
namespace {

// A unit and how many of the smallest unit it is.
struct Unit {
  std::string_view suffix;
  std::int64_t scale;
};

std::string Quoted(std::string_view text) {
  std::string quoted = "'";
  quoted.append(text);
  quoted += '\'';
  return quoted;
}

// A decimal number followed by one of the units (spaces between them allowed), in the smallest
// unit. Nine digits at most; no sign, no exponent.
Outcome<std::int64_t, std::string> ParseQuantity(std::string_view text, std::span<const Unit> units,
                                                 std::string_view what, std::string_view example) {
  const std::string quoted = Quoted(text);
  std::size_t end = 0;
  // Only digits and points are taken. A sign or a leading space leaves the number empty, which is
  // refused below.
  while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == '.')) {
    ++end;
  }
  std::string_view number = text.substr(0, end);
  std::string_view unit_text = text.substr(end);
  while (!unit_text.empty() && unit_text.front() == ' ') {
    unit_text.remove_prefix(1);
  }
  std::int64_t mantissa = 0;
  int digits = 0;
  int decimals = 0;
  bool point = false;
  // A point needs a digit on both sides, so ".5m" and "5.m" are refused. The test for empty comes
  // first because front() and back() need a character.
  bool valid = !number.empty() && number.front() != '.' && number.back() != '.';
  for (const char c : number) {
    if (c == '.') {
      valid = valid && !point;
      point = true;
      continue;
    }
    // Leading zeros count too. With nine digits and the largest scale of 1,000,000 the product
    // below stays under 10^15, far inside 64 bits.
    if (++digits > 9) {
      valid = false;
      break;
    }
    mantissa = mantissa * 10 + (c - '0');
    // "12.5" ends with mantissa 125 and one decimal.
    decimals += point ? 1 : 0;
  }
  const std::string refusal =
      quoted + " is not " + std::string(what) + " (for instance " + std::string(example) + ")";
  if (!valid) {
    return FailWith(refusal);
  }
  // The first unit of the table is the one suggested: "80" as a length is answered with "80m?".
  if (unit_text.empty()) {
    return FailWith(quoted + " has no unit: " + std::string(number) +
                    std::string(units.front().suffix) + "?");
  }
  for (const Unit& unit : units) {
    if (unit_text != unit.suffix) {
      continue;
    }
    std::int64_t divisor = 1;
    for (int i = 0; i < decimals; ++i) {
      divisor *= 10;
    }
    // Multiplying before dividing keeps the fraction exact: 12.5m is 125 * 1,000 / 10 = 12,500 mm.
    // 0.0005m gives 5,000, which 10,000 does not divide, so it is refused as finer than 1 mm.
    const std::int64_t scaled = mantissa * unit.scale;
    if (scaled % divisor != 0) {
      return FailWith(quoted + " is finer than 1 " + std::string(units.back().suffix));
    }
    return scaled / divisor;
  }
  std::string known;
  for (const Unit& unit : units) {
    known += (known.empty() ? "" : ", ") + std::string(unit.suffix);
  }
  return FailWith(quoted + ": the unit is one of " + known);
}

// Order matters in these tables: the first unit is suggested when none was typed, and the last
// must be the one of scale 1, since the refusal of too fine a figure names it.
constexpr std::array<Unit, 3> kLengthUnits{{{"m", 1'000}, {"km", 1'000'000}, {"mm", 1}}};
constexpr std::array<Unit, 2> kCableUnits{{{"ns/m", 1'000}, {"ps/m", 1}}};
constexpr std::array<Unit, 4> kDelayUnits{
    {{"ns", 1'000}, {"us", 1'000'000}, {"µs", 1'000'000}, {"ps", 1}}};
constexpr std::array<Unit, 2> kToleranceUnits{{{"%", 10'000}, {"ppm", 1}}};

// A plain whole number of quanta, or with "tq".
constexpr std::array<Unit, 1> kQuantaUnits{{{"tq", 1}}};

// Writes value / scale as a decimal without trailing zeros, one digit for each power of ten below
// scale. 12,050 at scale 1,000 leaves 50, which gives '0' and then '5': "12.05". Scale must be a
// power of ten and value must not be negative.
std::string Figure(std::int64_t value, std::int64_t scale) {
  std::string text = std::to_string(value / scale);
  std::int64_t rest = value % scale;
  if (rest != 0) {
    std::string decimals;
    for (std::int64_t s = scale / 10; s > 0 && rest != 0; s /= 10) {
      decimals += static_cast<char>('0' + rest / s);
      rest %= s;
    }
    text += "." + decimals;
  }
  return text;
}

}  // namespace

Outcome<std::int64_t, std::string> ParseLengthMm(std::string_view text) {
  return ParseQuantity(text, kLengthUnits, "a length", "80m or 12.5m");
}

Outcome<std::int64_t, std::string> ParseCableDelayPsPerM(std::string_view text) {
  return ParseQuantity(text, kCableUnits, "a delay per metre", "5ns/m");
}

Outcome<std::int64_t, std::string> ParseDelayPs(std::string_view text) {
  return ParseQuantity(text, kDelayUnits, "a delay", "250ns");
}

Outcome<std::int64_t, std::string> ParseTolerancePpm(std::string_view text) {
  return ParseQuantity(text, kToleranceUnits, "a tolerance", "0.1% or 100ppm");
}

Outcome<std::int32_t, std::string> ParseQuanta(std::string_view text) {
  // Only a text of digits alone gets the unit added. "1.5" goes on as typed and is refused for
  // having no unit, "1.5tq" for being finer than 1 tq.
  const bool bare = !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
  const std::string with_unit = bare ? std::string(text) + "tq" : std::string(text);
  const Outcome<std::int64_t, std::string> quanta =
      ParseQuantity(with_unit, kQuantaUnits, "a number of quanta", "1 or 2tq");
  if (!quanta) {
    return FailWith(quanta.error());
  }
  // 1,000 itself still passes, and the limit keeps the value within the 32-bit result.
  if (*quanta > 1'000) {
    return FailWith(Quoted(text) + " is more quanta than a bit has");
  }
  return static_cast<std::int32_t>(*quanta);
}

// CLI11 keeps references to these fields and fills them when the command line is parsed, so
// options must outlive the parsing. The texts stay unread until BusFromOptions.
void AddBusOptions(CLI::App& command, BusOptions& options) {
  command.add_option("--bus-length", options.length,
                     "judge against a bus this long (80m, 12.5m): suits, tolerance, longest bus");
  command.add_option("--cable-delay", options.cable_delay, "the bus cable's delay (default 5ns/m)");
  command.add_option("--node-delay", options.node_delay,
                     "a node's transceiver loop, transmitter plus receiver (default 250ns)");
  command.add_option("--sjw", options.sjw,
                     "the repeater's resynchronisation jump width in quanta (default 1)");
  command.add_option("--oscillator", options.oscillator,
                     "every node's oscillator tolerance (default 0.1%)");
}

Outcome<std::optional<BusDescription>, std::string> BusFromOptions(const BusOptions& options) {
  // No option at all is a success with an empty optional, which callers take as "judge nothing".
  if (!options.Given()) {
    return std::optional<BusDescription>();
  }
  // At least one option was given by now, so when the first three are ruled out it must be
  // --oscillator.
  if (!options.length) {
    const char* given = options.cable_delay  ? "--cable-delay"
                        : options.node_delay ? "--node-delay"
                        : options.sjw        ? "--sjw"
                                             : "--oscillator";
    return FailWith(std::string(given) +
                    " describes a bus: give its length too (--bus-length 40m)");
  }
  BusDescription bus;
  // Writes to the field only when the option was given and could be read, so a default stays
  // otherwise. It is generic because ParseQuanta yields 32 bits and the other parsers 64.
  const auto take = [](const char* name, const std::optional<std::string>& text, auto parse,
                       auto& out) -> Outcome<Done, std::string> {
    if (text) {
      const auto parsed = parse(*text);
      if (!parsed) {
        return FailWith(std::string(name) + ": " + parsed.error());
      }
      out = *parsed;
    }
    return Done{};
  };
  // The braced list runs all five before the loop starts; of several bad figures the first in this
  // order is reported.
  for (const Outcome<Done, std::string>& taken :
       {take("--bus-length", options.length, ParseLengthMm, bus.length_mm),
        take("--cable-delay", options.cable_delay, ParseCableDelayPsPerM, bus.cable_delay_ps_per_m),
        take("--node-delay", options.node_delay, ParseDelayPs, bus.node_delay_ps),
        take("--sjw", options.sjw, ParseQuanta, bus.sjw_tq),
        take("--oscillator", options.oscillator, ParseTolerancePpm,
             bus.oscillator_tolerance_ppm)}) {
    if (!taken) {
      return FailWith(taken.error());
    }
  }
  // Checked once every figure is in place, so typed figures are also judged together with the
  // defaults.
  if (const Outcome<Done, std::string> kept = CheckBusDescription(bus); !kept) {
    return FailWith(kept.error());
  }
  return std::optional<BusDescription>(bus);
}

std::string BusText(const BusDescription& bus) {
  return Figure(bus.length_mm, 1'000) + " m of " + Figure(bus.cable_delay_ps_per_m, 1'000) +
         " ns/m cable, nodes " + Figure(bus.node_delay_ps, 1'000) + " ns, SJW " +
         std::to_string(bus.sjw_tq) + ", oscillators \u00b1" +
         Figure(bus.oscillator_tolerance_ppm, 10'000) + " %";
}

}  // namespace tarvel::cli
