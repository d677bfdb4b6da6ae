/*
 * Turns scrapes into metric text in two steps. SamplesOf runs one scrape through the writers in
 * kFamilies and records in ends where each family's lines stop. MetricsPieces then walks the
 * families in the same order and cuts each repeater's text at those ends, placing the cuts behind
 * the family's head lines. Both steps index by position in kFamilies, so samples and heads must
 * come from the same table. The pieces are views, and only Text copies them into one string.
 */
#include "cli/exporter/repeater_metrics.h"

#include <array>
#include <string_view>
#include <vector>

#include "cli/exporter/metrics_text.h"
#include "operations/counter_change.h"
#include "timing/bit_timing.h"

namespace tarvel::cli {
namespace {

// The labels of each channel, and of each channel and direction, as LabelText writes them.
constexpr std::string_view kChannelLabels[2] = {R"(channel="can0")", R"(channel="can1")"};
// Indexed by channel, then direction: 0 is tx, 1 is rx, the order in which WriteCounters reads the
// two totals.
constexpr std::string_view kDirectionLabels[2][2] = {
    {R"(channel="can0",direction="tx")", R"(channel="can0",direction="rx")"},
    {R"(channel="can1",direction="tx")", R"(channel="can1",direction="rx")"}};
constexpr std::string_view kSlotLabels[kSlotCount] = {R"(slot="1")", R"(slot="2")", R"(slot="3")",
                                                      R"(slot="4")", R"(slot="5")", R"(slot="6")"};
constexpr auto kSlots = static_cast<std::size_t>(kSlotCount);
// About what one repeater's samples take, so that its text grows once.
constexpr std::size_t kBytesPerRepeater = 2400;

// What a family's writer is given: the text, the repeater's own label, its scrape.
using SampleWriter = void (*)(MetricsText& text, std::string_view name, std::string_view own,
                              const RepeaterScrape& scrape);

// One row of the table below. A writer may add no lines at all, which SamplesOf records as an end
// equal to the one before.
struct Family {
  const char* name;
  const char* type;
  const char* help;
  SampleWriter write;
};

// The counters of one kind on both channels; by_direction: two kinds (tx, rx) under one name,
// told apart by the direction label, the first of them given.
template <CounterKind kFirst, bool kByDirection>
void WriteCounters(MetricsText& text, std::string_view name, std::string_view own,
                   const RepeaterScrape& scrape) {
  // No line rather than a zero: a counter falling to 0 would look like a reset to Prometheus.
  if (!scrape.up) {
    return;
  }
  for (int channel = 0; channel < 2; ++channel) {
    // The place in totals of this channel's first counter. With kByDirection the rx total is read
    // from the place right after it, so the two kinds must stay neighbours in the order
    // CounterIndex gives.
    const int first = CounterIndex(channel, kFirst);
    const auto total = [&](int k) { return scrape.totals[static_cast<std::size_t>(k)]; };
    const auto c = static_cast<std::size_t>(channel);
    if constexpr (kByDirection) {
      text.Sample(name, own, kDirectionLabels[c][0], total(first));
      text.Sample(name, own, kDirectionLabels[c][1], total(first + 1));
    } else {
      text.Sample(name, own, kChannelLabels[c], total(first));
    }
  }
}

// A gauge of each user bit-rate slot, where the configuration is known.
template <double (*kValueOf)(const BitTiming&)>
void WriteSlots(MetricsText& text, std::string_view name, std::string_view own,
                const RepeaterScrape& scrape) {
  // A repeater can be up while its configuration is unknown; its counters are then still written,
  // but no slot gauges.
  if (!scrape.up || !scrape.config) {
    return;
  }
  for (std::size_t slot = 0; slot < kSlots; ++slot) {
    text.Sample(name, own, kSlotLabels[slot], kValueOf(scrape.config->slots[slot]));
  }
}

double SlotBitRate(const BitTiming& timing) {
  return ExactBitRateBps(timing.prescaler, timing.seg_a, timing.seg_b, timing.seg_c);
}

double SlotSamplePoint(const BitTiming& timing) {
  // Both counts are cast before dividing, so that the ratio keeps its fraction: 15 quanta of 20
  // give 0.75.
  return static_cast<double>(QuantaToSample(timing.seg_a, timing.seg_b)) /
         static_cast<double>(QuantaPerBit(timing.seg_a, timing.seg_b, timing.seg_c));
}

// The order here is the order of the answer, and the index of a row is its index in ends and in
// the heads. A new family needs kMetricFamilyCount raised with it: too many rows do not compile,
// but a missing one would leave a null writer that SamplesOf calls.
constexpr Family kFamilies[kMetricFamilyCount] = {
    {"tarvel_repeater_up", "gauge",
     "1 when the last scrape read the repeater's counters, 0 when it could not (the reason is in "
     "the exporter's log)",
     [](MetricsText& text, std::string_view name, std::string_view own,
        const RepeaterScrape& scrape) {
       // Written without looking at up first, as the duration below is, so a repeater that is down
       // still shows as 0.
       text.Sample(name, own, {}, std::uint64_t{scrape.up ? 1U : 0U});
     }},
    {"tarvel_scrape_duration_seconds", "gauge",
     "How long the scrape of the repeater took: opening its port, the reads, closing it",
     [](MetricsText& text, std::string_view name, std::string_view own,
        const RepeaterScrape& scrape) { text.Sample(name, own, {}, scrape.duration_s); }},
    {"tarvel_repeater_info", "gauge",
     "The repeater's firmware version and its USB adapter's serial number (empty when the system "
     "knows none); always 1",
     [](MetricsText& text, std::string_view name, std::string_view own,
        const RepeaterScrape& scrape) {
       // The version has its own check: without it the info line is left out even though the
       // repeater is up. An empty serial does not suppress the line.
       if (scrape.up && scrape.version) {
         const std::string firmware =
             std::to_string(scrape.version->major) + "." + std::to_string(scrape.version->minor);
         // These labels are built for each call, unlike the constant ones above, because the
         // serial is outside text and has to pass through LabelText's escaping.
         text.Sample(name, own, LabelText({{"firmware", firmware}, {"serial", scrape.serial}}),
                     std::uint64_t{1});
       }
     }},
    {"tarvel_can_frames_total", "counter",
     "CAN frames the repeater sent (direction tx) and received (rx) on the channel, counted on "
     "past the repeater's 32-bit wrap",
     WriteCounters<CounterKind::kTx, true>},
    {"tarvel_can_errors_total", "counter", "CAN error frames the channel's controller counted",
     WriteCounters<CounterKind::kError, false>},
    {"tarvel_can_bus_off_total", "counter",
     "Times the channel's controller went bus-off (it could not transmit)",
     WriteCounters<CounterKind::kBusOff, false>},
    {"tarvel_can_warnings_total", "counter",
     "Times the channel's controller reached the error warning level in transmitting (direction "
     "tx) and receiving (rx)",
     WriteCounters<CounterKind::kTxWarning, true>},
    {"tarvel_slot_bit_rate_bits_per_second", "gauge",
     "The bit rate that the codes of the user bit-rate slot really give (slots 1 to 6)",
     WriteSlots<SlotBitRate>},
    {"tarvel_slot_sample_point_ratio", "gauge",
     "Where the codes of the user bit-rate slot sample the bit, as a fraction of it",
     WriteSlots<SlotSamplePoint>},
    {"tarvel_listen_mode", "gauge",
     "1 when the channel is in listen mode (it sends and acknowledges nothing), else 0",
     [](MetricsText& text, std::string_view name, std::string_view own,
        const RepeaterScrape& scrape) {
       if (!scrape.up || !scrape.config) {
         return;
       }
       // Only the value 1 counts as listen mode; any other gives 0.
       text.Sample(name, own, kChannelLabels[0],
                   std::uint64_t{scrape.config->listen_can0 == 1 ? 1U : 0U});
       text.Sample(name, own, kChannelLabels[1],
                   std::uint64_t{scrape.config->listen_can1 == 1 ? 1U : 0U});
     }},
};

}  // namespace

RepeaterSamples SamplesOf(const RepeaterScrape& scrape) {
  // The repeater's own label once, escaped, for all of its samples.
  const std::string own = LabelText({{"repeater", scrape.repeater}});
  MetricsText text;
  text.Reserve(kBytesPerRepeater);
  RepeaterSamples samples;
  for (std::size_t f = 0; f < kMetricFamilyCount; ++f) {
    kFamilies[f].write(text, kFamilies[f].name, own, scrape);
    // The length so far is this family's end. If the first family writes 40 bytes, the second none
    // and the third 25, ends begins 40, 40, 65.
    samples.ends[f] = text.text().size();
  }
  samples.text = text.Take();
  return samples;
}

// Gathers one pointer to samples for each scrape, then lays out views family by family. No scrapes
// still give the head lines of each family.
MetricsPieces::MetricsPieces(std::span<const RepeaterScrape> scrapes) {
  // The families' HELP and TYPE lines, written once.
  static const std::array<std::string, kMetricFamilyCount> kHeads = [] {
    // Being static, the heads outlive every MetricsPieces, so views into them cannot dangle. C++
    // makes the first initialisation safe when several threads arrive together.
    std::array<std::string, kMetricFamilyCount> heads;
    for (std::size_t f = 0; f < kMetricFamilyCount; ++f) {
      MetricsText text;
      text.Family(kFamilies[f].name, kFamilies[f].type, kFamilies[f].help);
      heads[f] = text.Take();
    }
    return heads;
  }();
  // Reserved for all, so that what is written here stays where it is.
  written_here_.reserve(scrapes.size());
  std::vector<const RepeaterSamples*> samples;
  samples.reserve(scrapes.size());
  for (const RepeaterScrape& scrape : scrapes) {
    if (!scrape.samples) {
      written_here_.push_back(SamplesOf(scrape));
    }
    // Points into the scrape's own samples or at the element just added to written_here_. Were
    // that vector to grow past its reservation, earlier pointers would dangle.
    samples.push_back(scrape.samples ? scrape.samples.get() : &written_here_.back());
  }
  // One head and at most one piece per repeater for each family: 64 repeaters need room for 10 *
  // 65 = 650 views.
  pieces_.reserve(kMetricFamilyCount * (1 + scrapes.size()));
  for (std::size_t f = 0; f < kMetricFamilyCount; ++f) {
    pieces_.emplace_back(kHeads[f]);
    size_ += kHeads[f].size();
    for (const RepeaterSamples* repeater : samples) {
      // A family begins where the one before it ended. With ends 40, 40, 65 the third family is
      // the 25 bytes from 40, and the second is empty and gets no piece.
      const std::size_t begin = f == 0 ? 0 : repeater->ends[f - 1];
      if (repeater->ends[f] != begin) {
        pieces_.push_back(
            std::string_view(repeater->text).substr(begin, repeater->ends[f] - begin));
        size_ += pieces_.back().size();
      }
    }
  }
}

std::string MetricsPieces::Text() const {
  std::string text;
  // size_ was summed as the pieces were added, so the text is allocated once.
  text.reserve(size_);
  for (const std::string_view piece : pieces_) {
    text += piece;
  }
  return text;
}

std::string RepeaterMetrics(std::span<const RepeaterScrape> scrapes) {
  // The temporary lives until Text has returned its own copy, so the result does not depend on the
  // scrapes afterwards.
  return MetricsPieces(scrapes).Text();
}

}  // namespace tarvel::cli
