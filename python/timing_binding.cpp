// Timings as Python sees them: a Timing is one CAN bit timing of the repeater's controller
// (tarvel's BitTiming), read from tarvelctl's text ("500k@87.5") and checked against the table
// before anything is sent; a Bus describes a bus to judge timings against.
#include <pybind11/stl.h>

#include <cmath>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "cli/bus_options.h"
#include "cli/bus_report.h"
#include "cli/rate_text.h"
#include "cli/report.h"
#include "cli/slot_assignment.h"
#include "operations/bus_description_check.h"
#include "python/bindings.h"
#include "timing/best_codes.h"
#include "timing/bus_judgement.h"
#include "timing/bus_verdict_text.h"
#include "timing/timing_row.h"

namespace tarvel::python {
namespace {

using namespace pybind11::literals;

std::string Quoted(std::string_view text) {
  return "'" + std::string(text) + "'";
}

// tarvelctl's RATE@SAMPLE_POINT, the slot number left out.
BitTiming ParseTiming(const std::string& text) {
  const std::size_t at = text.find('@');
  if (at == std::string::npos) {
    throw py::value_error(Quoted(text) +
                          " is not RATE@SAMPLE_POINT (for instance 250k@75 or 500k@87.5)");
  }
  const Outcome<std::int32_t, std::string> rate = cli::ParseBitRateKbps(text.substr(0, at));
  if (!rate) {
    throw py::value_error(Quoted(text) + ": " + rate.error());
  }
  const Outcome<cli::SamplePointQuery, std::string> sample_point =
      cli::ParseSamplePoint(text.substr(at + 1));
  if (!sample_point) {
    throw py::value_error(Quoted(text) + ": " + sample_point.error());
  }
  // Both halves may be well formed and still name no entry of the table; that failure comes only
  // here, with FindTiming's explanation.
  const Outcome<BitTiming, std::string> timing = cli::FindTiming(Table(), *rate, *sample_point);
  if (!timing) {
    throw py::value_error(Quoted(text) + ": " + timing.error());
  }
  return *timing;
}

// The codes come in as int, not as bytes, so that -1 or 256 reaches the range check below and
// raises a ValueError naming the code. With byte parameters pybind11 would refuse such a call with
// a TypeError before this function ran.
BitTiming FromCodes(int prescaler, int seg_a, int seg_b, int seg_c) {
  for (const auto& [name, code] : {std::pair{"prescaler", prescaler}, std::pair{"seg_a", seg_a},
                                   std::pair{"seg_b", seg_b}, std::pair{"seg_c", seg_c}}) {
    if (code < 0 || code > 255) {
      throw py::value_error(std::string(name) + " " + std::to_string(code) +
                            " is no code: codes are bytes, 0 to 255");
    }
  }
  // The loop has bounded all four values to 0..255, so these casts lose nothing; they must stay
  // after it.
  return TimingFromCodes(static_cast<std::uint8_t>(prescaler), static_cast<std::uint8_t>(seg_a),
                         static_cast<std::uint8_t>(seg_b), static_cast<std::uint8_t>(seg_c));
}

// Lets Python callers give a rate as text or as a number: "500k" goes through tarvelctl's parser,
// while 500 is taken as kbit/s already. A number is not checked against the table here; that is
// left to the code that uses the result.
std::int32_t RateArgument(const py::handle& rate) {
  if (py::isinstance<py::str>(rate)) {
    const Outcome<std::int32_t, std::string> parsed =
        cli::ParseBitRateKbps(rate.cast<std::string>());
    if (!parsed) {
      throw py::value_error(parsed.error());
    }
    return *parsed;
  }
  return rate.cast<std::int32_t>();
}

// Everything ends up as text for one parser. A Python number goes through str(), so 87.5 is read
// as "87.5" and 87 as "87", with the decimals Python prints. Casting to a double instead would
// lose the count of decimals that SamplePointQuery carries.
cli::SamplePointQuery SamplePointArgument(const py::handle& sample_point) {
  const std::string text = py::isinstance<py::str>(sample_point)
                               ? sample_point.cast<std::string>()
                               : py::str(sample_point).cast<std::string>();
  const Outcome<cli::SamplePointQuery, std::string> parsed = cli::ParseSamplePoint(text);
  if (!parsed) {
    throw py::value_error(parsed.error());
  }
  return *parsed;
}

// Unwraps a parsed figure or raises ValueError with the argument's Python name in front, as in
// "length: ...". The names passed in should therefore match the keyword arguments bound for Bus.
template <typename T>
T Figure(const Outcome<T, std::string>& checked, const char* name) {
  if (!checked) {
    throw py::value_error(std::string(name) + ": " + checked.error());
  }
  return *checked;
}

// The constructor behind Python's Bus(...). The figures are parsed in the order of the fields
// below, and the first bad one raises, so a call with two bad figures reports only the earlier
// one.
BusDescription MakeBus(const std::string& length, const std::string& cable_delay,
                       const std::string& node_delay, const py::object& sjw,
                       const std::string& oscillator) {
  BusDescription bus;
  bus.length_mm = Figure(cli::ParseLengthMm(length), "length");
  bus.cable_delay_ps_per_m = Figure(cli::ParseCableDelayPsPerM(cable_delay), "cable_delay");
  bus.node_delay_ps = Figure(cli::ParseDelayPs(node_delay), "node_delay");
  // sjw arrives as any Python object and is turned into text first, so the number 1 and the string
  // "1" take the same path through ParseQuanta.
  bus.sjw_tq = Figure(cli::ParseQuanta(py::str(sjw).cast<std::string>()), "sjw");
  bus.oscillator_tolerance_ppm = Figure(cli::ParseTolerancePpm(oscillator), "oscillator");
  // This check takes the description as a whole, so it has to follow the last field. It runs
  // before the Bus reaches Python, and since the bound properties are read-only, a Bus cannot be
  // changed past it from there.
  if (const Outcome<Done, std::string> kept = CheckBusDescription(bus); !kept) {
    throw py::value_error(kept.error());
  }
  return bus;
}

// These strings are what Python programs compare with, so changing one breaks callers. The switch
// has no default, which lets a compiler warn about an enumerator without a case; until it gets
// one, a new verdict would be answered as "tolerance".
const char* VerdictName(BusVerdict verdict) {
  switch (verdict) {
    case BusVerdict::kSuits:
      return "suits";
    case BusVerdict::kPropagation:
      return "propagation";
    case BusVerdict::kRate:
      return "rate";
    case BusVerdict::kTolerance:
      break;
  }
  return "tolerance";
}

// Turns JudgeRatedTiming's empty result into a ValueError. Timing.from_codes accepts codes
// whatever their rate, so a Timing may exist that cannot be judged, and Python must get an
// exception instead of a judgement without figures.
BusJudgement Judge(const BitTiming& timing, const BusDescription& bus) {
  const std::optional<BusJudgement> judgement = JudgeRatedTiming(timing, bus);
  if (!judgement) {
    throw py::value_error("a timing of " + std::to_string(timing.bit_rate_kbps) +
                          " kbit/s has no rate to judge");
  }
  return *judgement;
}

// Shows the raw codes beside the rate and sample point, in the order from_codes takes them, so a
// printed Timing can be built again from its codes. std::to_string prints them as numbers, where
// streaming a byte would print a character.
std::string TimingRepr(const BitTiming& timing) {
  return "<Timing " + std::to_string(timing.bit_rate_kbps) + " kbit/s at " +
         cli::RealSamplePointText(timing) + " %, codes " + std::to_string(timing.prescaler) + "/" +
         std::to_string(timing.seg_a) + "/" + std::to_string(timing.seg_b) + "/" +
         std::to_string(timing.seg_c) + ">";
}

}  // namespace

// The table is computed on the first call and kept for the life of the process, so references and
// pointers into it stay valid. C++ makes the initialisation of a local static thread-safe: a
// second thread calling meanwhile waits for the first.
const BitRateTable& Table() {
  static const BitRateTable table = ComputeBitRateTable();
  return table;
}

std::string TimingText(const BitTiming& timing) {
  return std::to_string(timing.bit_rate_kbps) + "k@" + cli::RealSamplePointText(timing);
}

// Bus and Judgement are registered before Timing because pybind11 writes each function's signature
// when it is bound: Timing.best and Timing.judge refer to these types, and an unregistered one
// would show up under its C++ name in the help text.
void BindTimings(py::module_& module) {
  py::class_<BusDescription>(module, "Bus",
                             R"(A CAN bus that a repeater channel joins, to judge timings against.

Every figure carries its unit, as tarvelctl's --bus-length and friends take it:
length "80m" or "0.2km" (the longest distance between two nodes), cable_delay "5ns/m",
node_delay "250ns" (one node's transceiver loop), sjw 1 (quanta), oscillator "0.1%" or
"100ppm" (how far any node's clock may lie off).)")
      .def(py::init(&MakeBus), "length"_a, "cable_delay"_a = "5ns/m", "node_delay"_a = "250ns",
           "sjw"_a = 1, "oscillator"_a = "0.1%")
      .def_property_readonly(
          "length_m",
          [](const BusDescription& bus) { return static_cast<double>(bus.length_mm) / 1000.0; },
          "The longest distance between two nodes, in metres.")
      .def_property_readonly("cable_delay_ns_per_m",
                             [](const BusDescription& bus) {
                               // Stored in picoseconds per metre: the default "5ns/m" is 5000,
                               // shown as 5.0.
                               return static_cast<double>(bus.cable_delay_ps_per_m) / 1000.0;
                             })
      .def_property_readonly(
          "node_delay_ns",
          [](const BusDescription& bus) { return static_cast<double>(bus.node_delay_ps) / 1000.0; })
      .def_readonly("sjw", &BusDescription::sjw_tq)
      .def_property_readonly("oscillator_pct",
                             [](const BusDescription& bus) {
                               // One percent is 10000 ppm, so the default "0.1%" is stored as 1000
                               // and shown as 0.1.
                               return static_cast<double>(bus.oscillator_tolerance_ppm) / 10000.0;
                             })
      .def(
          "__eq__", [](const BusDescription& a, const BusDescription& b) { return a == b; },
          "other"_a, py::is_operator())
      .def("__repr__", [](const BusDescription& bus) { return "<Bus " + cli::BusText(bus) + ">"; });

  // No constructor is bound, so Python cannot build a Judgement itself; it gets one from
  // Timing.judge. The figures are read-only, so the verdict and the numbers behind it stay
  // together.
  py::class_<BusJudgement>(module, "Judgement",
                           "How a timing suits a bus: the verdict and every figure behind it.")
      .def_property_readonly("suits", &BusJudgement::Suits)
      .def_property_readonly(
          "verdict", [](const BusJudgement& judgement) { return VerdictName(judgement.verdict); },
          R"("suits", "propagation" (no quantum left after the round trip), "rate" (the codes' own
rate is too far off) or "tolerance" (rate error and oscillators together need more).)")
      .def_property_readonly("reason", &BusVerdictReason,
                             "The verdict's reason in tarvelctl's words.")
      .def_property_readonly("text", &cli::VerdictText,
                             "\"suits (tolerates ...)\" or \"does not suit: ...\".")
      .def_readonly("quanta_per_bit", &BusJudgement::quanta_per_bit)
      .def_readonly("quanta_before_sample", &BusJudgement::quanta_before_sample)
      .def_readonly("propagation_tq", &BusJudgement::propagation_needed_tq)
      .def_readonly("phase_buffer_tq", &BusJudgement::phase_buffer_tq)
      .def_readonly("phase2_tq", &BusJudgement::phase2_tq)
      .def_readonly("sjw_tq", &BusJudgement::sjw_tq)
      .def_property_readonly(
          "tolerance", [](const BusJudgement& judgement) { return judgement.tolerance.ToDouble(); },
          "The oscillator tolerance the timing takes, as a fraction (0.0024 is 0.24 %).")
      .def_property_readonly(
          "rate_error",
          [](const BusJudgement& judgement) { return judgement.rate_error.ToDouble(); },
          "|real rate - nominal| / nominal, as a fraction.")
      .def_property_readonly(
          "needed", [](const BusJudgement& judgement) { return judgement.needed.ToDouble(); },
          "The rate error and the oscillators' tolerance together, as a fraction.")
      .def_property_readonly(
          "max_bus_length_m",
          [](const BusJudgement& judgement) -> std::optional<double> {
            // An absent length becomes None rather than 0.0, so a caller can tell "no bus suits"
            // from a length. A present one is converted from decimetres: 405 gives 40.5 m.
            if (!judgement.max_bus_length_dm) {
              return std::nullopt;
            }
            return static_cast<double>(*judgement.max_bus_length_dm) / 10.0;
          },
          "The longest bus (whole decimetres) on which the timing still suits; None: none.")
      .def("__repr__", [](const BusJudgement& judgement) {
        return "<Judgement " + cli::VerdictText(judgement) + ">";
      });

  // Two constructors lead to the same type: the text form accepts only entries of the table, while
  // from_codes takes any four bytes. The methods below must therefore cope with timings that the
  // table does not hold, which is why rate_error_pct may be None and judge may raise.
  py::class_<BitTiming>(module, "Timing", R"(One CAN bit timing of the repeater's 48 MHz controller.

Timing("500k@87.5") takes tarvelctl's RATE@SAMPLE_POINT and finds the table's entry: a rate
("500", "500k", "1M") in kbit/s and a sample point ("87", "87.5", "87.5%") that the clock can
make; anything else raises ValueError with the nearest values it can. Timing.from_codes() takes
the four codes as the repeater holds them, Timing.best() searches every code combination for a
bus.)")
      .def(py::init(&ParseTiming), "text"_a)
      .def_static("from_codes", &FromCodes, "prescaler"_a, "seg_a"_a, "seg_b"_a, "seg_c"_a,
                  "The timing of four codes (bytes), whatever their rate.")
      .def_static(
          "best",
          [](const py::object& rate, const BusDescription& bus, const py::object& sample_point) {
            const std::int32_t kbps = RateArgument(rate);
            // Only the success of the lookup matters; the entry itself is not used. It stops an
            // unlisted rate before the search, so the user gets FindRate's message instead of the
            // general "no codes give" below.
            if (const Outcome<const BitRateEntry*, std::string> listed =
                    cli::FindRate(Table(), kbps);
                !listed) {
              throw py::value_error(listed.error());
            }
            // Left empty when the caller named no sample point. That differs from a target with
            // some default value: the search then chooses its own aim.
            std::optional<SamplePointTarget> target;
            if (!sample_point.is_none()) {
              const cli::SamplePointQuery query = SamplePointArgument(sample_point);
              std::int64_t denominator = 1;
              // Builds the power of ten for the decimals given, to keep the sample point an exact
              // fraction. "87.5" has one decimal, so the loop runs once and 875/10 results; "87"
              // has none and gives 87/1. A double could not hold every decimal fraction exactly.
              for (int i = 0; i < query.decimals; ++i) {
                denominator *= 10;
              }
              target = SamplePointTarget{query.whole_pct, ExactRatio{query.scaled, denominator}};
            }
            const std::optional<BestCodes> best = FindBestCodes(kbps, bus, target);
            // Empty means that no codes could be found at all. Codes that exist but do not suit
            // the bus are returned like others, so a caller who needs a fit has to ask judge.
            if (!best) {
              throw py::value_error("no codes give " + std::to_string(kbps) + " kbit/s" +
                                    (target ? " at that sample point" : ""));
            }
            return best->timing;
          },
          "rate"_a, "bus"_a, "sample_point"_a = py::none(),
          R"(The best codes for a rate on a bus, searched over every combination the controller
takes: codes that suit before codes that do not, then the sample point nearest the one asked for
(CiA's without one), the largest margin. When none suits, the nearest miss; judge() says so.)")
      .def_readonly("rate_kbps", &BitTiming::bit_rate_kbps, "The nominal rate, kbit/s.")
      .def_readonly("sample_point", &BitTiming::sample_point_pct,
                    "The whole-percent sample point that names the table's entry.")
      .def_readonly("prescaler", &BitTiming::prescaler, "The divider - 1.")
      .def_readonly("seg_a", &BitTiming::seg_a)
      .def_readonly("seg_b", &BitTiming::seg_b)
      .def_readonly("seg_c", &BitTiming::seg_c)
      .def_property_readonly(
          "codes",
          [](const BitTiming& timing) {
            return std::make_tuple(timing.prescaler, timing.seg_a, timing.seg_b, timing.seg_c);
          },
          "(prescaler, seg_a, seg_b, seg_c) as the repeater holds them.")
      .def_property_readonly(
          "quanta",
          [](const BitTiming& timing) {
            return QuantaPerBit(timing.seg_a, timing.seg_b, timing.seg_c);
          },
          "Time quanta per bit.")
      .def_property_readonly(
          "quantum_ns",
          [](const BitTiming& timing) { return (timing.prescaler + 1) * 1e9 / kCanClockHz; },
          "The length of one time quantum, in nanoseconds.")
      .def_property_readonly(
          "real_rate",
          [](const BitTiming& timing) {
            // Worked out from the codes alone; the nominal rate_kbps plays no part, so the two may
            // differ, and rate_error_pct measures that difference.
            return ExactBitRateBps(timing.prescaler, timing.seg_a, timing.seg_b, timing.seg_c);
          },
          "The bit rate the codes really give, in bit/s.")
      .def_property_readonly("real_sample_point", &cli::RealSamplePointText,
                             "The sample point the codes really give, in percent, as text.")
      .def_property_readonly(
          "rate_error_pct",
          [](const BitTiming& timing) -> std::optional<double> {
            // The error is relative to the nominal rate, so a rate of zero has no meaningful
            // answer. The test has to come before BitRateErrorPct is called.
            if (timing.bit_rate_kbps <= 0) {
              return std::nullopt;
            }
            return BitRateErrorPct(timing);
          },
          "How far the real rate lies from the nominal one, in percent (+: faster); None for a "
          "timing of no rate.")
      .def("judge", &Judge, "bus"_a, "How this timing suits the bus.")
      .def(
          "__eq__", [](const BitTiming& a, const BitTiming& b) { return a == b; }, "other"_a,
          py::is_operator())
      .def("__hash__",
           [](const BitTiming& timing) {
             // Python requires equal objects to have equal hashes, so this tuple must not hold a
             // field that == ignores; keep the two in step when BitTiming changes. The bound
             // fields are read-only, so a Timing used as a dictionary key keeps its hash.
             return py::hash(py::make_tuple(timing.prescaler, timing.seg_a, timing.seg_b,
                                            timing.seg_c, timing.bit_rate_kbps,
                                            timing.sample_point_pct));
           })
      .def("__str__", &TimingText)
      .def("__repr__", &TimingRepr);

  module.def(
      "timings",
      [](const py::object& rate, const py::object& sample_point,
         std::optional<double> max_error_pct, std::optional<BusDescription> bus, bool suitable) {
        // Each argument left at None leaves its filter field unset. The two conversions accept
        // text or numbers, as Timing.best does, and raise ValueError before the table is searched.
        cli::TimingFilter filter;
        if (!rate.is_none()) {
          filter.bit_rate_kbps = RateArgument(rate);
        }
        if (!sample_point.is_none()) {
          filter.sample_point = SamplePointArgument(sample_point);
        }
        filter.max_error_pct = max_error_pct;
        // Checked up front because suitability has no meaning without a bus. The reverse is
        // allowed: a bus with suitable=False is passed on to SelectTimings as it is.
        if (suitable && !bus) {
          throw py::value_error("suitable=True needs a bus to judge against");
        }
        std::vector<BitTiming> timings;
        // A row carries more than Python needs here, so just its timing is copied, in the order
        // SelectTimings gave. The vector becomes a Python list through pybind11/stl.h; without
        // that header the conversion would fail when called.
        for (const TimingRow& row : cli::SelectTimings(Table(), filter, bus, suitable)) {
          timings.push_back(row.timing);
        }
        return timings;
      },
      "rate"_a = py::none(), "sample_point"_a = py::none(), "max_error_pct"_a = py::none(),
      "bus"_a = py::none(), "suitable"_a = false,
      R"(The table's timings, as `tarvelctl timings` lists them: every rate and sample point the
repeater's clock can make, or those of one rate ("500k" or 500), one sample point ("87.5"), a
largest rate error in percent; with a bus and suitable=True only those that suit it.)");
}

}  // namespace tarvel::python
