// tarvelctl timings: the bit rates and sample points that can be set, with what their codes give.
// Works without a port.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/bus_options.h"
#include "cli/command_context.h"
#include "cli/option_values.h"
#include "cli/report.h"
#include "cli/slot_assignment.h"
#include "cli/subcommands.h"
#include "timing/best_codes.h"
#include "timing/bus_verdict_text.h"

namespace tarvel::cli {
namespace {

// The texts are kept as typed and parsed later, so that a refusal can name the option.
// max_error_pct is not bound to an option: the callback sets it from max_error before RunTimings
// reads it.
struct TimingsOptions {
  std::optional<std::string> rate;
  std::optional<std::string> sample_point;
  std::optional<std::string> max_error;  // as typed: "0.5", "0.5%"
  std::optional<double> max_error_pct;   // read from it
  BusOptions bus;
  bool suitable = false;
  bool best = false;
};

// The target of --sample-point for the search: its whole percent, nearest the value typed.
SamplePointTarget TargetOf(const SamplePointQuery& query) {
  // The typed value is passed on as a fraction of whole numbers, which avoids rounding a decimal
  // such as 87.5. With one decimal and scaled 875, the loop runs once, scale becomes 10 and the
  // target is 875/10. Without decimals scale stays 1.
  std::int64_t scale = 1;
  for (int i = 0; i < query.decimals; ++i) {
    scale *= 10;
  }
  return {query.whole_pct, {query.scaled, scale}};
}

// timings --best: the search's pick for the rate; without a bus, on a 0 m bus of default nodes.
int RunBest(const CommandContext& context, const BitRateTable& table, std::int32_t rate_kbps,
            const std::optional<SamplePointQuery>& sample_point,
            const std::optional<BusDescription>& described) {
  const BusDescription bus = described.value_or(BusDescription{});
  if (!described) {
    Note(context, "no bus described (--bus-length): judged on a 0 m bus, " + BusText(bus));
  }
  // Without --sample-point the search gets no target and is free to pick the sample point itself.
  const std::optional<BestCodes> best = FindBestCodes(
      rate_kbps, bus, sample_point ? std::optional(TargetOf(*sample_point)) : std::nullopt);
  // The lookup in the table is made for its refusal text. It dereferences sample_point, which
  // rests on the reason given below: with no sample point asked for, the search finds something.
  if (!best) {
    // Only a sample point the rate lacks leaves nothing: the rate was checked against the table.
    const Outcome<BitTiming, std::string> listed = FindTiming(table, rate_kbps, *sample_point);
    return Fail(context, kExitUsageError, listed.error());
  }
  // Not a failure: the nearest miss is still reported with exit status success, and the note says
  // why it does not suit. A script that cares has to look at the report and not at the status.
  if (!best->judgement.Suits()) {
    Note(context,
         "nothing at " + std::to_string(rate_kbps) +
             " kbit/s suits this bus; the nearest miss: " + BusVerdictReason(best->judgement));
  }
  context.out << BestTimingReport(MakeTimingRow(best->timing, bus), context.json);
  return kExitSuccess;
}

// Words the refusal from the filters that were in force, for a selection that came out empty. With
// a rate of 500, a limit of 0.1 and --suitable it reads "no entry of 500 kbit/s within 0.1 % of
// its nominal rate that suits this bus".
std::string EmptySelection(const BitRateTable& table, const TimingFilter& filter,
                           const TimingsOptions& options) {
  // The hint is for a search over all rates. When a rate is given, RunTimings has already refused
  // a sample point which that rate lacks, so the cause of an empty list lies in another filter.
  if (filter.sample_point && !filter.bit_rate_kbps) {
    std::vector<BitTiming> every_entry;
    for (const BitRateEntry& rate : table.Rates()) {
      for (const SamplePointEntry& entry : rate.sample_points) {
        every_entry.push_back(ToBitTiming(rate, entry));
      }
    }
    // Without a hint the general wording below is used.
    if (const std::string hint = PercentHint(*filter.sample_point, every_entry); !hint.empty()) {
      return "no entry with a sample point of " + filter.sample_point->text + " %; " + hint;
    }
  }
  std::string text = "no entry";
  if (filter.bit_rate_kbps) {
    text += " of " + std::to_string(*filter.bit_rate_kbps) + " kbit/s";
  }
  if (filter.sample_point) {
    text += " with a sample point of " + filter.sample_point->text + " %";
  }
  if (options.max_error_pct) {
    // Large enough for any value: the fixed words take 30 characters, %g with its default
    // precision at most 13, and the closing null one, 44 in all.
    char limit[48];
    std::snprintf(limit, sizeof limit, " within %g %% of its nominal rate", *options.max_error_pct);
    text += limit;
  }
  if (options.suitable) {
    text += " that suits this bus";
  }
  return text;
}

// Option combinations are checked before the rate and the sample point are parsed, so a missing or
// conflicting option is reported first. The values then go into the filter one by one, and --best
// leaves for its own search just before the table is listed.
int RunTimings(const CommandContext& context, const TimingsOptions& options) {
  const BitRateTable table = ComputeBitRateTable();
  TimingFilter filter;
  // Two levels: an error means the bus options could not be used, while a success holding no value
  // means that no bus was described.
  const Outcome<std::optional<BusDescription>, std::string> bus = BusFromOptions(options.bus);
  if (!bus) {
    return Fail(context, kExitUsageError, bus.error());
  }
  if (options.suitable && !*bus) {
    return Fail(context, kExitUsageError,
                "--suitable lists the entries that suit a bus: describe it (--bus-length 40m)");
  }
  if (options.best && !options.rate) {
    return Fail(context, kExitUsageError, "--best needs the rate to search (--rate 500k)");
  }
  // If both filters are given, the message names --suitable.
  if (options.best && (options.suitable || options.max_error_pct)) {
    return Fail(context, kExitUsageError,
                std::string(options.suitable ? "--suitable" : "--max-error") +
                    " filters the table's list; --best shows one timing");
  }

  if (options.rate) {
    const Outcome<std::int32_t, std::string> rate = ParseBitRateKbps(*options.rate);
    if (!rate) {
      return Fail(context, kExitUsageError, "--rate: " + rate.error());
    }
    // A well-formed rate may still be missing from the table. The entry found is not used; the
    // lookup is there to refuse such a rate here, which RunBest relies on.
    const Outcome<const BitRateEntry*, std::string> found = FindRate(table, *rate);
    if (!found) {
      return Fail(context, kExitUsageError, found.error());
    }
    filter.bit_rate_kbps = *rate;
  }
  if (options.sample_point) {
    const Outcome<SamplePointQuery, std::string> sample_point =
        ParseSamplePoint(*options.sample_point);
    if (!sample_point) {
      return Fail(context, kExitUsageError, "--sample-point: " + sample_point.error());
    }
    // With --best the table is not asked at this point, as RunBest searches first and turns to the
    // table if it finds nothing. Without a rate there is no single entry to look up, and a sample
    // point that no rate has ends in an empty selection below.
    if (filter.bit_rate_kbps && !options.best) {
      const Outcome<BitTiming, std::string> timing =
          FindTiming(table, *filter.bit_rate_kbps, *sample_point);
      if (!timing) {
        return Fail(context, kExitUsageError, timing.error());
      }
    }
    filter.sample_point = *sample_point;
  }
  if (options.max_error_pct) {
    filter.max_error_pct = *options.max_error_pct;
  }
  if (options.best) {
    // The rate can be dereferenced because --best without --rate was refused above.
    return RunBest(context, table, *filter.bit_rate_kbps, filter.sample_point, *bus);
  }
  const std::vector<TimingRow> rows = SelectTimings(table, filter, *bus, options.suitable);
  // An empty selection is refused as a usage error, so a script does not mistake an empty list for
  // an answer.
  if (rows.empty()) {
    return Fail(context, kExitUsageError, EmptySelection(table, filter, options));
  }
  context.out << TimingsReport(rows, context.json);
  return kExitSuccess;
}

}  // namespace

void SetupTimingsCommand(CLI::App& app, Tool& tool) {
  // Held by the callback as well, since the parser writes into it after this function has
  // returned.
  auto options = std::make_shared<TimingsOptions>();
  CLI::App* timings =
      app.add_subcommand("timings", "list the bit rates and sample points that can be set");
  timings->add_option("--rate", options->rate, "only this bit rate (250, 500k, 1M)");
  timings->add_option("--sample-point", options->sample_point,
                      "only this sample point (75, or 87.5 for the real sample point)");
  timings->add_option("--max-error", options->max_error,
                      "only entries whose real bit rate is within PCT % of the nominal one "
                      "(0.5 or 0.5%)");
  AddBusOptions(*timings, options->bus);
  timings->add_flag("--suitable", options->suitable, "with a bus: only the entries that suit it");
  timings->add_flag("--best", options->best,
                    "the best codes for --rate (and --sample-point) on the bus, searched over "
                    "every code combination");
  timings->callback([&tool, options] {
    // Has to come before RunTimings, which looks at the number and not at the text. A value that
    // does not parse ends the command here, before the table is computed.
    if (options->max_error) {
      const Outcome<double, std::string> pct = ParsePercent("--max-error", *options->max_error);
      if (!pct) {
        tool.exit_status = Fail(tool.Context(), kExitUsageError, pct.error());
        return;
      }
      options->max_error_pct = *pct;
    }
    tool.exit_status = RunTimings(tool.Context(), *options);
  });
}

}  // namespace tarvel::cli
