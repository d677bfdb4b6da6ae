/*
 * Shows a timing's judgement against a bus as table cells, as padded columns, as a sentence and as
 * a JSON field. An empty judgement stands for a timing without a rate to judge: the table forms
 * print dashes and the JSON form null, while VerdictText needs a judgement. BusColumns pads what
 * BusCells returns, so both use the same words.
 */
#include "cli/bus_report.h"

#include "base/printf_text.h"
#include "timing/bus_verdict_text.h"
#include "timing/text_format.h"

namespace tarvel::cli {

std::array<std::string, 3> BusCells(const std::optional<BusJudgement>& judgement) {
  if (!judgement) {
    return {"-", "-", "no rate to judge"};
  }
  return {"\u00b1" + PercentFigure(judgement->tolerance) + " %",
          judgement->max_bus_length_dm ? DecimetresText(*judgement->max_bus_length_dm) : "none",
          judgement->Suits() ? std::string("suits") : "no: " + BusVerdictReason(*judgement)};
}

std::string BusColumns(const std::optional<BusJudgement>& judgement) {
  const std::array<std::string, 3> cells = BusCells(judgement);
  if (!judgement) {
    // Printf pads by bytes. The dash is one byte wide, so 9 here lines up with the 10 used below.
    return Printf("  %9s  %7s  %s", cells[0].c_str(), cells[1].c_str(), cells[2].c_str());
  }
  // The ± takes two bytes and one column.
  return Printf("  %10s  %7s  %s", cells[0].c_str(), cells[1].c_str(), cells[2].c_str());
}

std::string VerdictText(const BusJudgement& judgement) {
  if (judgement.Suits()) {
    return "suits (" + BusVerdictReason(judgement) + ")";
  }
  return "does not suit: " + BusVerdictReason(judgement);
}

void WriteBusField(JsonWriter& json, const std::optional<BusJudgement>& judgement) {
  json.Key("bus");
  if (!judgement) {
    json.Null();
    return;
  }
  json.BeginObject();
  json.Key("propagation_needed_tq").Int(judgement->propagation_needed_tq);
  json.Key("phase_buffer_tq").Int(judgement->phase_buffer_tq);
  json.Key("sjw_tq").Int(judgement->sjw_tq);
  // The ratio is a fraction, so 0.0024 is written as 0.24 percent.
  json.Key("tolerance_pct").Number(judgement->tolerance.ToDouble() * 100, 4);
  json.Key("needed_pct").Number(judgement->needed.ToDouble() * 100, 4);
  json.Key("max_bus_length_m");
  // Tenths of a metre become metres, 1,000 giving 100.0; null means that no length was found.
  if (judgement->max_bus_length_dm) {
    json.Number(static_cast<double>(*judgement->max_bus_length_dm) / 10, 1);
  } else {
    json.Null();
  }
  json.Key("suits").Bool(judgement->Suits());
  json.Key("reason").String(BusVerdictReason(*judgement));
  json.EndObject();
}

}  // namespace tarvel::cli
