/*
 * Turns bit timings into the JSON the picker reads, each function returning a complete document.
 * WriteTimingFields supplies the fields common to every timing, and the functions around it choose
 * the timings: one given, all points of a rate, or the best codes found. Texts come from the
 * picker's text functions and verdicts from JudgeTiming, so the same bus description must be
 * passed for figures that are to be compared.
 */
#include "web/core/picker_points.h"

#include <optional>

#include "operations/json_writer.h"
#include "timing/best_codes.h"
#include "timing/bus_judgement.h"
#include "timing/text_format.h"
#include "web/core/picker_text.h"

namespace tarvel::web {
namespace {

// Writes into an object the caller has opened and must close, which lets ShownJson put its own
// keys before these.
void WriteTimingFields(JsonWriter& json, const BitTiming& timing, const BusDescription& bus) {
  json.Key("point")
      .String(PointColumnText(timing, PointColumn::kSamplePoint))
      .Key("real")
      .String(PointColumnText(timing, PointColumn::kRealRate))
      .Key("error")
      .String(PointColumnText(timing, PointColumn::kError))
      .Key("codes")
      .String(PointColumnText(timing, PointColumn::kCodes))
      .Key("quanta")
      .BeginArray();
  // Segment codes 6, 6 and 1 give [1,7,7,2], 17 quanta in the bit.
  for (const BitPart part :
       {BitPart::kSync, BitPart::kSegmentA, BitPart::kSegmentB, BitPart::kSegmentC}) {
    json.Int(QuantaOf(timing, part));
  }
  json.EndArray().Key("quantaText").String(QuantaText(timing));
  const bool judged = timing.bit_rate_kbps > 0;
  json.Key("judged").Bool(judged);
  // Without a nominal rate JudgeTiming is not called, but the same keys are written with
  // placeholders, so the page finds each key in both cases.
  if (!judged) {
    json.Key("tolerance").String("-").Key("longest").String("-").Key("suits").Bool(false);
    json.Key("verdict").String("").Key("roundTrip").Int(0);
    return;
  }
  const BusJudgement judgement = JudgeTiming(timing, bus);
  json.Key("tolerance")
      .String(ToleranceText(judgement))
      .Key("longest")
      .String(LongestBusText(judgement))
      .Key("suits")
      .Bool(judgement.Suits())
      .Key("verdict")
      .String(VerdictSentence(judgement))
      .Key("roundTrip")
      .Int(judgement.propagation_needed_tq);
}

}  // namespace

std::string TimingJson(const BitTiming& timing, const BusDescription& bus) {
  JsonWriter json = JsonWriter::Compact();
  json.BeginObject();
  WriteTimingFields(json, timing, bus);
  json.EndObject();
  return json.str();
}

std::string RatePointsJson(const BitRateTable& table, int rate_position,
                           const BusDescription& bus) {
  JsonWriter json = JsonWriter::Compact();
  json.BeginArray();
  const BitRateEntry* rate = table.BitRateIndex(rate_position);
  // The null test comes before the size is read, so a position outside the table skips the loop
  // and gives [].
  for (std::size_t p = 0; rate != nullptr && p < rate->sample_points.size(); ++p) {
    json.BeginObject();
    WriteTimingFields(json, ToBitTiming(*rate, rate->sample_points[p]), bus);
    json.EndObject();
  }
  json.EndArray();
  return json.str();
}

std::string RateMarksJson(const BitRateTable& table, const BusDescription& bus) {
  JsonWriter json = JsonWriter::Compact();
  json.BeginArray();
  for (const BitRateEntry& rate : table.Rates()) {
    // One suitable point settles the rate. Each rate adds exactly one value, a rate without points
    // adding false, so a mark's index is the rate's place in table.Rates().
    bool any = false;
    for (const SamplePointEntry& point : rate.sample_points) {
      if (JudgeTiming(ToBitTiming(rate, point), bus).Suits()) {
        any = true;
        break;
      }
    }
    json.Bool(any);
  }
  json.EndArray();
  return json.str();
}

std::string ShownJson(const BitRateTable& table, const BitTiming& timing,
                      const BusDescription& bus) {
  JsonWriter json = JsonWriter::Compact();
  json.BeginObject();
  // Here "shown" is the only key, so the page must test it before reading the others.
  if (timing.bit_rate_kbps <= 0) {
    json.Key("shown").Bool(false).EndObject();
    return json.str();
  }
  const std::optional<TablePosition> position = FindInTable(table, timing);
  std::optional<BitTiming> entry;
  if (position) {
    // The position was found in this same table, so the pointer and the index need no test. The
    // match covers rate and sample point only; the entry's codes can still differ, which the
    // comparison for "tableEntry" below finds out.
    const BitRateEntry& rate = *table.BitRateIndex(position->rate);
    entry = ToBitTiming(rate, rate.sample_points[static_cast<std::size_t>(position->point)]);
  }
  // "position" packs two indexes into one number: rate 3 and point 2 give 3002, which divides back
  // by 1000 as long as a rate has fewer than 1000 points.
  json.Key("shown")
      .Bool(true)
      .Key("rate")
      .String(KbpsText(timing.bit_rate_kbps))
      .Key("position")
      .Int(position ? position->rate * 1000 + position->point : -1)
      .Key("tableEntry")
      .Bool(entry && *entry == timing)
      .Key("tableCodes")
      .String(entry ? CodesText(*entry) : "")
      .Key("codeValues")
      .BeginArray()
      .Int(timing.prescaler)
      .Int(timing.seg_a)
      .Int(timing.seg_b)
      .Int(timing.seg_c)
      .EndArray();
  WriteTimingFields(json, timing, bus);
  json.EndObject();
  return json.str();
}

std::string BestCodesJson(const BitRateTable& table, int rate_position, const BusDescription& bus) {
  const BitRateEntry* rate = table.BitRateIndex(rate_position);
  // Empty in two cases, a position outside the table and a rate for which no codes are found; both
  // end as "shown" false.
  const std::optional<BestCodes> best =
      rate == nullptr ? std::nullopt : FindBestCodes(rate->bit_rate_kbps, bus, std::nullopt);
  if (!best) {
    return R"({"shown":false})";
  }
  return ShownJson(table, best->timing, bus);
}

}  // namespace tarvel::web
