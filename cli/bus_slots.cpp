/*
 * Turns SLOT=RATE texts into slot assignments checked against a bus. ParseAssignmentsForBus sends
 * a text without a sample point to BestAssignment when there is a bus, and otherwise has
 * ParseSlotAssignment read it and CheckSlotSuits judge it. A slot that does not suit ends the
 * parsing with a refusal, or with force leaves a note and is kept. The first failure discards the
 * whole result, so a caller never gets half of the slots.
 */
#include "cli/bus_slots.h"

#include <set>

#include "base/printf_text.h"
#include "cli/bus_options.h"
#include "cli/bus_report.h"
#include "cli/rate_text.h"
#include "timing/best_codes.h"
#include "timing/bus_verdict_text.h"
#include "timing/text_format.h"
#include "timing/timing_row.h"

namespace tarvel::cli {
namespace {

std::string Quoted(std::string_view text) {
  std::string quoted = "'";
  quoted.append(text);
  quoted += '\'';
  return quoted;
}

std::string PercentOf(const ExactRatio& pct) {
  return Printf("%.1f", pct.ToDouble());
}

// "87.5", "75": a target sample point without needless decimals.
std::string PercentTarget(const ExactRatio& pct) {
  // The remainder decides exactly, without floating point: 175/2 leaves one and prints as "87.5",
  // 75/1 prints as "75".
  if (pct.numerator % pct.denominator == 0) {
    return std::to_string(pct.numerator / pct.denominator);
  }
  return PercentOf(pct);
}

// SLOT=RATE with a bus: the search's codes for the rate.
Outcome<SlotAssignment, std::string> BestAssignment(std::string_view text,
                                                    const BitRateTable& table,
                                                    const BusDescription& bus, bool force,
                                                    std::vector<std::string>& notes) {
  // The caller has made sure of the '='. Without one, equals + 1 would wrap to 0 and the whole
  // text would be read as the rate.
  const std::size_t equals = text.find('=');
  const std::string slot_text(text.substr(0, equals));
  int slot = 0;
  // Exactly one digit is accepted, so "10=500" is refused and not read as slot 1. The emptiness
  // test must precede the look at the first character.
  if (slot_text.empty() || slot_text.size() > 1 || slot_text[0] < '1' ||
      slot_text[0] > '0' + kSlotCount) {
    return FailWith(Quoted(text) + ": slots are numbered 1 to " + std::to_string(kSlotCount));
  }
  slot = slot_text[0] - '0';
  const Outcome<std::int32_t, std::string> rate = ParseBitRateKbps(text.substr(equals + 1));
  if (!rate) {
    return FailWith(Quoted(text) + ": " + rate.error());
  }
  // The entry found is not used; the look-up is here to refuse a rate the table lacks before the
  // search starts.
  const Outcome<const BitRateEntry*, std::string> listed = FindRate(table, *rate);
  if (!listed) {
    return FailWith(Quoted(text) + ": " + listed.error());
  }
  const std::optional<BestCodes> best = FindBestCodes(*rate, bus, std::nullopt);
  if (!best) {
    return FailWith(Quoted(text) + ": no codes give " + std::to_string(*rate) + " kbit/s");
  }
  const std::string which = "slot " + std::to_string(slot) + ": " + CodesText(best->timing) +
                            ", sample point " + PercentOf(best->sample_point_pct) + " %";
  // The search can return codes that do not suit. They are then the nearest miss, which the
  // refusal names and force writes.
  if (!best->judgement.Suits()) {
    const std::string misfit = "slot " + std::to_string(slot) + ": nothing at " +
                               std::to_string(*rate) + " kbit/s suits the bus; the nearest miss, " +
                               CodesText(best->timing) + ": " + BusVerdictReason(best->judgement);
    if (!force) {
      return FailWith(MisfitRefusal(misfit));
    }
    notes.push_back(misfit + " (written: --force)");
    return SlotAssignment{slot, best->timing};
  }
  std::string why = which + " (the one nearest CiA's " + PercentTarget(best->target_pct) +
                    " % that suits), " + BusVerdictReason(best->judgement);
  if (best->judgement.max_bus_length_dm) {
    why += ", up to " + DecimetresText(*best->judgement.max_bus_length_dm);
  }
  notes.push_back("best codes for " + std::to_string(*rate) + " kbit/s on " + BusText(bus) + ": " +
                  why);
  return SlotAssignment{slot, best->timing};
}

}  // namespace

Outcome<Done, std::string> CheckSlotSuits(int slot, const BitTiming& timing,
                                          const BusDescription& bus) {
  const std::optional<BusJudgement> judgement = JudgeRatedTiming(timing, bus);
  // No judgement counts as suiting here, so a timing without a rate passes.
  if (!judgement || judgement->Suits()) {
    return Done{};
  }
  // A plain string becomes the error side of the Outcome.
  return "slot " + std::to_string(slot) + ": " + SlotRateText(timing) +
         " does not suit the bus: " + BusVerdictReason(*judgement);
}

std::string MisfitRefusal(const std::string& misfit) {
  return misfit + "; nothing was written (--force writes it anyway)";
}

Outcome<BusAssignments, std::string> ParseAssignmentsForBus(
    std::span<const std::string> texts, const BitRateTable& table,
    const std::optional<BusDescription>& bus, bool force) {
  BusAssignments result;
  std::set<int> slots;
  for (const std::string& text : texts) {
    // A text without '=' is left to ParseSlotAssignment, which words the refusal.
    const bool without_sample_point =
        text.find('=') != std::string::npos && text.find('@') == std::string::npos;
    const Outcome<SlotAssignment, std::string> assignment =
        without_sample_point && bus ? BestAssignment(text, table, *bus, force, result.notes)
                                    : ParseSlotAssignment(text, table);
    // The hint is added only where a bus would have changed how the text is read.
    if (!assignment && without_sample_point && !bus) {
      return FailWith(assignment.error() +
                      "; SLOT=RATE without a sample point takes the best codes for a bus "
                      "(--bus-length 40m)");
    }
    if (!assignment) {
      return FailWith(assignment.error());
    }
    const int slot = assignment->slot;
    // A second mention is refused even if it asks for the same rate, so the order of the arguments
    // never decides what a slot gets.
    if (!slots.insert(slot).second) {
      return FailWith("slot " + std::to_string(slot) + " is named twice");
    }
    // BestAssignment has judged these codes already. Marking the slot has them written even where
    // it runs the same rate and sample point with other codes; slot 1 is index 0.
    if (without_sample_point && bus) {
      result.codes_given[static_cast<std::size_t>(slot - 1)] = true;
    } else if (bus) {
      if (const Outcome<Done, std::string> suits = CheckSlotSuits(slot, assignment->timing, *bus);
          !suits) {
        if (!force) {
          return FailWith(MisfitRefusal(suits.error()));
        }
        result.notes.push_back(suits.error() + " (written: --force)");
      }
    }
    result.assignments.push_back(*assignment);
  }
  return result;
}

}  // namespace tarvel::cli
