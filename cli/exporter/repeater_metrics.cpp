#include "cli/exporter/repeater_metrics.h"

#include <string_view>
#include <vector>

#include "cli/exporter/metrics_text.h"
#include "operations/counter_change.h"
#include "timing/bit_timing.h"

namespace tarvel::cli {
namespace {

struct CounterFamily {
  const char* name;
  const char* help;
  CounterKind first;
  // Two kinds (tx, rx) under one name, told apart by the direction label; or one.
  bool by_direction;
};

constexpr CounterFamily kCounterFamilies[] = {
    {"tarvel_can_frames_total",
     "CAN frames the repeater sent (direction tx) and received (rx) on the channel, counted on "
     "past the repeater's 32-bit wrap",
     CounterKind::kTx, true},
    {"tarvel_can_errors_total", "CAN error frames the channel's controller counted",
     CounterKind::kError, false},
    {"tarvel_can_bus_off_total",
     "Times the channel's controller went bus-off (it could not transmit)", CounterKind::kBusOff,
     false},
    {"tarvel_can_warnings_total",
     "Times the channel's controller reached the error warning level in transmitting (direction "
     "tx) and receiving (rx)",
     CounterKind::kTxWarning, true},
};

// The labels of each channel, and of each channel and direction, as LabelText writes them.
constexpr std::string_view kChannelLabels[2] = {R"(channel="can0")", R"(channel="can1")"};
constexpr std::string_view kDirectionLabels[2][2] = {
    {R"(channel="can0",direction="tx")", R"(channel="can0",direction="rx")"},
    {R"(channel="can1",direction="tx")", R"(channel="can1",direction="rx")"}};
constexpr std::string_view kSlotLabels[kSlotCount] = {R"(slot="1")", R"(slot="2")", R"(slot="3")",
                                                      R"(slot="4")", R"(slot="5")", R"(slot="6")"};
constexpr auto kSlots = static_cast<std::size_t>(kSlotCount);
// About what one repeater's samples take, so that the text grows once.
constexpr std::size_t kBytesPerRepeater = 2400;
constexpr std::size_t kBytesOfFamilies = 2000;

}  // namespace

std::string RepeaterMetrics(std::span<const RepeaterScrape> scrapes) {
  // Each repeater's own label once, escaped, for all of its samples.
  std::vector<std::string> own;
  own.reserve(scrapes.size());
  for (const RepeaterScrape& scrape : scrapes) {
    own.push_back(LabelText({{"repeater", scrape.repeater}}));
  }
  MetricsText text;
  text.Reserve(kBytesOfFamilies + kBytesPerRepeater * scrapes.size());
  text.Family("tarvel_repeater_up", "gauge",
              "1 when the last scrape read the repeater's counters, 0 when it could not (the "
              "reason is in the exporter's log)");
  for (std::size_t r = 0; r < scrapes.size(); ++r) {
    text.Sample("tarvel_repeater_up", own[r], {}, std::uint64_t{scrapes[r].up ? 1U : 0U});
  }
  text.Family("tarvel_scrape_duration_seconds", "gauge",
              "How long the scrape of the repeater took: opening its port, the reads, closing it");
  for (std::size_t r = 0; r < scrapes.size(); ++r) {
    text.Sample("tarvel_scrape_duration_seconds", own[r], {}, scrapes[r].duration_s);
  }

  text.Family("tarvel_repeater_info", "gauge",
              "The repeater's firmware version and its USB adapter's serial number (empty when "
              "the system knows none); always 1");
  for (std::size_t r = 0; r < scrapes.size(); ++r) {
    const RepeaterScrape& scrape = scrapes[r];
    if (scrape.up && scrape.version) {
      const std::string firmware =
          std::to_string(scrape.version->major) + "." + std::to_string(scrape.version->minor);
      text.Sample("tarvel_repeater_info", own[r],
                  LabelText({{"firmware", firmware}, {"serial", scrape.serial}}), std::uint64_t{1});
    }
  }

  for (const CounterFamily& family : kCounterFamilies) {
    text.Family(family.name, "counter", family.help);
    for (std::size_t r = 0; r < scrapes.size(); ++r) {
      const RepeaterScrape& scrape = scrapes[r];
      if (!scrape.up) {
        continue;
      }
      for (int channel = 0; channel < 2; ++channel) {
        const int first = CounterIndex(channel, family.first);
        const auto total = [&](int k) { return scrape.totals[static_cast<std::size_t>(k)]; };
        const auto c = static_cast<std::size_t>(channel);
        if (family.by_direction) {
          text.Sample(family.name, own[r], kDirectionLabels[c][0], total(first));
          text.Sample(family.name, own[r], kDirectionLabels[c][1], total(first + 1));
        } else {
          text.Sample(family.name, own[r], kChannelLabels[c], total(first));
        }
      }
    }
  }

  // A gauge of each user bit-rate slot of every repeater whose configuration is known.
  const auto slot_family = [&](std::string_view name, std::string_view help, auto value_of) {
    text.Family(name, "gauge", help);
    for (std::size_t r = 0; r < scrapes.size(); ++r) {
      const RepeaterScrape& scrape = scrapes[r];
      if (!scrape.up || !scrape.config) {
        continue;
      }
      for (std::size_t slot = 0; slot < kSlots; ++slot) {
        text.Sample(name, own[r], kSlotLabels[slot], value_of(scrape.config->slots[slot]));
      }
    }
  };
  slot_family("tarvel_slot_bit_rate_bits_per_second",
              "The bit rate that the codes of the user bit-rate slot really give (slots 1 to 6)",
              [](const BitTiming& timing) {
                return ExactBitRateBps(timing.prescaler, timing.seg_a, timing.seg_b, timing.seg_c);
              });
  slot_family("tarvel_slot_sample_point_ratio",
              "Where the codes of the user bit-rate slot sample the bit, as a fraction of it",
              [](const BitTiming& timing) {
                return static_cast<double>(QuantaToSample(timing.seg_a, timing.seg_b)) /
                       static_cast<double>(QuantaPerBit(timing.seg_a, timing.seg_b, timing.seg_c));
              });
  text.Family("tarvel_listen_mode", "gauge",
              "1 when the channel is in listen mode (it sends and acknowledges nothing), else 0");
  for (std::size_t r = 0; r < scrapes.size(); ++r) {
    const RepeaterScrape& scrape = scrapes[r];
    if (!scrape.up || !scrape.config) {
      continue;
    }
    text.Sample("tarvel_listen_mode", own[r], kChannelLabels[0],
                std::uint64_t{scrape.config->listen_can0 == 1 ? 1U : 0U});
    text.Sample("tarvel_listen_mode", own[r], kChannelLabels[1],
                std::uint64_t{scrape.config->listen_can1 == 1 ? 1U : 0U});
  }
  return text.Take();
}

}  // namespace tarvel::cli
