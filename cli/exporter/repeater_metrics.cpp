#include "cli/exporter/repeater_metrics.h"

#include "cli/exporter/metrics_text.h"
#include "operations/counter_change.h"
#include "timing/bit_timing.h"

namespace tarvel::cli {
namespace {

const char* ChannelName(int channel) {
  return channel == 0 ? "can0" : "can1";
}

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

Labels With(const RepeaterScrape& scrape, Labels more) {
  Labels labels{{"repeater", scrape.repeater}};
  labels.insert(labels.end(), more.begin(), more.end());
  return labels;
}

}  // namespace

std::string RepeaterMetrics(std::span<const RepeaterScrape> scrapes) {
  MetricsText text;
  text.Family("tarvel_repeater_up", "gauge",
              "1 when the last scrape read the repeater's counters, 0 when it could not (the "
              "reason is in the exporter's log)");
  for (const RepeaterScrape& scrape : scrapes) {
    text.Sample("tarvel_repeater_up", With(scrape, {}), scrape.up ? "1" : "0");
  }
  text.Family("tarvel_scrape_duration_seconds", "gauge",
              "How long the scrape of the repeater took: opening its port, the reads, closing it");
  for (const RepeaterScrape& scrape : scrapes) {
    text.Sample("tarvel_scrape_duration_seconds", With(scrape, {}), SampleValue(scrape.duration_s));
  }

  text.Family("tarvel_repeater_info", "gauge",
              "The repeater's firmware version and its USB adapter's serial number (empty when "
              "the system knows none); always 1");
  for (const RepeaterScrape& scrape : scrapes) {
    if (scrape.up && scrape.version) {
      const std::string firmware =
          std::to_string(scrape.version->major) + "." + std::to_string(scrape.version->minor);
      text.Sample("tarvel_repeater_info",
                  With(scrape, {{"firmware", firmware}, {"serial", scrape.serial}}), "1");
    }
  }

  for (const CounterFamily& family : kCounterFamilies) {
    text.Family(family.name, "counter", family.help);
    for (const RepeaterScrape& scrape : scrapes) {
      if (!scrape.up) {
        continue;
      }
      for (int channel = 0; channel < 2; ++channel) {
        const int first = CounterIndex(channel, family.first);
        const auto total = [&](int k) { return scrape.totals[static_cast<std::size_t>(k)]; };
        if (family.by_direction) {
          text.Sample(family.name,
                      With(scrape, {{"channel", ChannelName(channel)}, {"direction", "tx"}}),
                      SampleValue(total(first)));
          text.Sample(family.name,
                      With(scrape, {{"channel", ChannelName(channel)}, {"direction", "rx"}}),
                      SampleValue(total(first + 1)));
        } else {
          text.Sample(family.name, With(scrape, {{"channel", ChannelName(channel)}}),
                      SampleValue(total(first)));
        }
      }
    }
  }

  text.Family("tarvel_slot_bit_rate_bits_per_second", "gauge",
              "The bit rate that the codes of the user bit-rate slot really give (slots 1 to 6)");
  for (const RepeaterScrape& scrape : scrapes) {
    if (!scrape.up || !scrape.config) {
      continue;
    }
    for (int slot = 0; slot < kSlotCount; ++slot) {
      const BitTiming& timing = scrape.config->slots[static_cast<std::size_t>(slot)];
      text.Sample(
          "tarvel_slot_bit_rate_bits_per_second",
          With(scrape, {{"slot", std::to_string(slot + 1)}}),
          SampleValue(ExactBitRateBps(timing.prescaler, timing.seg_a, timing.seg_b, timing.seg_c)));
    }
  }
  text.Family("tarvel_slot_sample_point_ratio", "gauge",
              "Where the codes of the user bit-rate slot sample the bit, as a fraction of it");
  for (const RepeaterScrape& scrape : scrapes) {
    if (!scrape.up || !scrape.config) {
      continue;
    }
    for (int slot = 0; slot < kSlotCount; ++slot) {
      const BitTiming& timing = scrape.config->slots[static_cast<std::size_t>(slot)];
      const double ratio =
          static_cast<double>(QuantaToSample(timing.seg_a, timing.seg_b)) /
          static_cast<double>(QuantaPerBit(timing.seg_a, timing.seg_b, timing.seg_c));
      text.Sample("tarvel_slot_sample_point_ratio",
                  With(scrape, {{"slot", std::to_string(slot + 1)}}), SampleValue(ratio));
    }
  }
  text.Family("tarvel_listen_mode", "gauge",
              "1 when the channel is in listen mode (it sends and acknowledges nothing), else 0");
  for (const RepeaterScrape& scrape : scrapes) {
    if (!scrape.up || !scrape.config) {
      continue;
    }
    text.Sample("tarvel_listen_mode", With(scrape, {{"channel", "can0"}}),
                scrape.config->listen_can0 == 1 ? "1" : "0");
    text.Sample("tarvel_listen_mode", With(scrape, {{"channel", "can1"}}),
                scrape.config->listen_can1 == 1 ? "1" : "0");
  }
  return text.text();
}

}  // namespace tarvel::cli
