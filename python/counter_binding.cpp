// The counter model as Python sees it: two readings compared past the 32-bit wrap, a restart
// told from a wrap, rates, running totals, and what the changes say about each bus, the same
// model that tarvelctl's status --watch and the page read.
#include <pybind11/stl.h>

#include <optional>
#include <string>
#include <vector>

#include "operations/bus_reading.h"
#include "operations/counter_change.h"
#include "python/bindings.h"
#include "python/python_types.h"

namespace tarvel::python {
namespace {

using namespace pybind11::literals;

// The twelve changes as a tarvel.Counters, so that they read by name.
py::object ChangesOf(const CounterComparison& comparison) {
  // A new py::tuple of this length starts with null slots, so comparison.counters must hold
  // exactly kCounterCount entries for the loop to fill each one.
  py::tuple values(kCounterCount);
  for (std::size_t k = 0; k < comparison.counters.size(); ++k) {
    values[k] = py::int_(comparison.counters[k].change);
  }
  // The star unpacks the tuple into one positional argument per counter, so the order of
  // comparison.counters has to match the field order of tarvel.Counters.
  return py::module_::import("tarvel._types").attr("Counters")(*values);
}

// Builds a tuple by applying field to each counter step, in the order of comparison.counters.
// py::cast chooses the Python type from what field returns, so the same loop serves both rates and
// wrapped.
template <typename Field>
py::tuple EachCounter(const CounterComparison& comparison, Field field) {
  py::tuple values(kCounterCount);
  for (std::size_t k = 0; k < comparison.counters.size(); ++k) {
    values[k] = py::cast(field(comparison.counters[k]));
  }
  return values;
}

}  // namespace

void BindCounterModel(py::module_& module) {
  // No constructor is bound, so CounterChange() raises TypeError in Python; objects come from
  // compare_counters() or from adding two others. With is_operator, adding something of another
  // type returns NotImplemented, which lets Python try the other operand before it raises
  // TypeError.
  py::class_<CounterComparison>(module, "CounterChange",
                                R"(Two readings of the counters compared (compare_counters()).

changes is a tarvel.Counters of how much each counter rose (past the 32-bit wrap; after a
restart, since the restart); rates and wrapped are tuples in the repeater's order.)")
      .def_readonly("interval_s", &CounterComparison::interval_s)
      .def_readonly("restarted", &CounterComparison::restarted,
                    "The repeater restarted in between: every change counts from zero.")
      .def_property_readonly("changes", &ChangesOf)
      .def_property_readonly(
          "rates",
          [](const CounterComparison& comparison) {
            return EachCounter(comparison, [](const CounterStep& step) { return step.rate_per_s; });
          })
      .def_property_readonly(
          "wrapped",
          [](const CounterComparison& comparison) {
            return EachCounter(comparison, [](const CounterStep& step) { return step.wrapped; });
          })
      .def("__add__", &Chain, "other"_a, py::is_operator(),
           "The two comparisons one after the other, as one.")
      .def("__repr__", [](const CounterComparison& comparison) {
        // The parentheses around the conditional are needed: + binds tighter than ?:, so without
        // them the whole text before it would become the condition.
        return "<CounterChange over " + RateText(comparison.interval_s) + " s" +
               (comparison.restarted ? ", restarted" : "") + ">";
      });

  // The verdict goes through VerdictName, so Python compares plain strings and needs no enum type
  // registered for it.
  py::class_<ChannelReading>(module, "ChannelReading", "What the counters say about one bus.")
      .def_readonly("channel", &ChannelReading::channel, "0 for CAN0, 1 for CAN1.")
      .def_property_readonly(
          "verdict", [](const ChannelReading& reading) { return VerdictName(reading.verdict); },
          "\"quiet\", \"healthy\" or \"trouble\".")
      .def_readonly("listening", &ChannelReading::listening)
      .def_readonly("what", &ChannelReading::what, "What moved, in words.")
      .def_readonly("likely", &ChannelReading::likely, "The likely causes, the likeliest first.")
      .def_readonly("note", &ChannelReading::note)
      .def_property_readonly("text", &ChannelReading::Text, "The reading in one line.")
      .def("__repr__",
           [](const ChannelReading& reading) { return "<ChannelReading " + reading.Text() + ">"; });

  py::class_<BusReading>(module, "BusReading", "What the counters say about both buses.")
      .def_readonly("interval_s", &BusReading::interval_s)
      .def_readonly("restarted", &BusReading::restarted)
      .def_readonly("channels", &BusReading::channels)
      .def_property_readonly("trouble", &BusReading::trouble)
      .def_property_readonly("lines", &BusReading::Lines,
                             "The reading in lines, as tarvelctl shows it.")
      .def("__repr__", [](const BusReading& reading) {
        // Each line is put after a bar: lines "a" and "b" give "<BusReading | a | b>", and no
        // lines give "<BusReading>".
        std::string text = "<BusReading";
        for (const std::string& line : reading.Lines()) {
          text += " | " + line;
        }
        return text + ">";
      });

  // The one class here with a constructor, because the caller keeps it and changes it in place:
  // start() once, then add() for every later comparison.
  py::class_<CounterTotals>(module, "CounterTotals",
                            R"(Running totals of every counter past the 32-bit wrap: start() with
a first reading, add() each comparison after it; a restart starts them again at the values read.)")
      .def(py::init<>())
      .def(
          "start",
          [](CounterTotals& totals, const py::object& reading) {
            // The conversion runs before Start, so a reading of the wrong length or with a value
            // out of range raises ValueError and leaves the totals as they were.
            totals.Start(CountersFromPython(reading));
          },
          "reading"_a)
      .def("add", &CounterTotals::Add, "change"_a)
      .def_property_readonly(
          "totals",
          [](const CounterTotals& totals) {
            // Builds a new Counters at each access, so one taken earlier doesn't change when add()
            // runs. Totals may pass 4294967295, which CountersFromPython refuses, so they are not
            // readings to hand back to start() or compare_counters().
            py::tuple values(kCounterCount);
            for (int k = 0; k < kCounterCount; ++k) {
              values[static_cast<std::size_t>(k)] = py::int_(totals.total(k));
            }
            return py::module_::import("tarvel._types").attr("Counters")(*values);
          })
      .def_property_readonly("restarts", &CounterTotals::restarts);

  module.def(
      "compare_counters",
      [](const py::object& before, const py::object& after, double interval_s) {
        // Both readings are checked and converted before the comparison starts, so a malformed one
        // raises ValueError instead of giving a partial result.
        return CompareCounters(CountersFromPython(before), CountersFromPython(after), interval_s);
      },
      "before"_a, "after"_a, "interval_s"_a,
      R"(The change from one reading of the counters to another, interval_s seconds later: each
counter's rise past the 32-bit wrap, or, when no wrap explains a fall, a restart of the repeater.)");
  module.def(
      "read_bus",
      [](const CounterComparison& change, const std::optional<RepeaterConfig>& config) {
        // None, the default, arrives as an empty optional through the converters of
        // pybind11/stl.h; that include is needed although nothing here names it.
        return ReadBus(change, config);
      },
      "change"_a, "config"_a = py::none(),
      R"(What a comparison says about each bus: quiet, healthy or trouble, in words with the likely
causes; the configuration read from the repeater (rep.config()) lets it say more.)");
}

}  // namespace tarvel::python
