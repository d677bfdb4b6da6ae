#include "operations/bus_reading.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace tarvel {

const char* const kRestartedText = "the repeater restarted: its counters count from zero again";

namespace {

constexpr const char* kChannelNames[] = {"CAN0", "CAN1"};

// The counts of one channel over the interval.
struct ChannelCounts {
  std::uint64_t tx = 0;
  std::uint64_t rx = 0;
  std::uint64_t errors = 0;
  std::uint64_t bus_off = 0;
  std::uint64_t tx_warnings = 0;
  std::uint64_t rx_warnings = 0;
};

ChannelCounts CountsOf(const CounterComparison& comparison, int channel) {
  const auto change = [&](CounterKind kind) { return comparison.at(channel, kind).change; };
  return {change(CounterKind::kTx),        change(CounterKind::kRx),
          change(CounterKind::kError),     change(CounterKind::kBusOff),
          change(CounterKind::kTxWarning), change(CounterKind::kRxWarning)};
}

// "3 bus-off events", "1 bus-off event".
std::string Count(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// "48 errors (4.8/s)": a count with its rate, or the count alone over an interval of no length.
std::string CountWithRate(std::uint64_t n, const char* one, const char* many, double interval_s) {
  std::string text = Count(n, one, many);
  if (interval_s > 0) {
    text += " (" + RateText(static_cast<double>(n) / interval_s) + "/s)";
  }
  return text;
}

// "812 frames/s received", or "8120 frames received" over an interval of no length.
std::string FramesText(std::uint64_t n, const char* verb, double interval_s, bool first) {
  if (interval_s > 0) {
    return RateText(static_cast<double>(n) / interval_s) + (first ? " frames/s " : "/s ") + verb;
  }
  return std::to_string(n) + (first ? " frames " : " ") + verb;
}

// The distinct bit rates the slots hold, "250 and 500 kbit/s", from their codes.
std::string SlotRatesText(const RepeaterConfig& config) {
  RepeaterConfig computed = config;
  RecomputeRatesFromCodes(computed);
  std::set<std::int32_t> rates;
  for (const BitTiming& slot : computed.slots) {
    rates.insert(slot.bit_rate_kbps);
  }
  std::string text;
  std::size_t i = 0;
  for (const std::int32_t rate : rates) {
    if (i > 0) {
      text += i + 1 == rates.size() ? " and " : ", ";
    }
    text += std::to_string(rate);
    ++i;
  }
  return text + " kbit/s";
}

std::string WhatMoved(const ChannelCounts& c, bool listening, double interval_s) {
  std::vector<std::string> parts;
  if (c.rx > 0) {
    parts.push_back(FramesText(c.rx, "received", interval_s, true));
  }
  if (c.tx > 0) {
    parts.push_back(FramesText(c.tx, "sent", interval_s, parts.empty()));
  }
  if (c.errors > 0) {
    parts.push_back(CountWithRate(c.errors, "error", "errors", interval_s));
  }
  if (c.bus_off > 0) {
    parts.push_back(Count(c.bus_off, "bus-off event", "bus-off events"));
  }
  if (c.tx_warnings > 0) {
    parts.push_back(Count(c.tx_warnings, "transmit warning", "transmit warnings"));
  }
  if (c.rx_warnings > 0) {
    parts.push_back(Count(c.rx_warnings, "receive warning", "receive warnings"));
  }
  const bool errors = c.errors + c.bus_off + c.tx_warnings + c.rx_warnings > 0;
  if (parts.empty()) {
    return "no frames and no errors";
  }
  if (c.rx == 0 && errors) {
    parts.push_back("nothing received");
  }
  if (c.tx == 0 && errors && !listening) {
    parts.push_back("nothing sent");
  }
  if (!errors) {
    parts.push_back("no errors");
  }
  std::string text;
  for (const std::string& part : parts) {
    text += (text.empty() ? "" : ", ") + part;
  }
  return text;
}

// The likely causes of a channel whose trouble counters rose, the likeliest first.
std::vector<std::string> TroubleCauses(const ChannelCounts& c, bool listening,
                                       const std::string& slot_rates) {
  const std::string other_rate =
      "a bit rate other than the bus's" +
      (slot_rates.empty() ? std::string() : " (the slots hold " + slot_rates + ")");
  const std::string wiring = "wiring (CAN_H and CAN_L swapped, or a line open)";
  const std::string alone = "alone on the bus: no other node acknowledges its frames";
  // Receive warnings come from errors found while others send; transmit warnings and bus-off
  // from the channel's own frames failing. Which of them moved says who was sending.
  const bool own_frames_fail = c.tx_warnings + c.bus_off > 0;
  const bool others_send = c.rx_warnings > 0;

  if (c.bus_off > 0) {
    if (c.rx > 0) {
      // Frames of the bus's other nodes come through, so the bit rate and the lines between
      // them and this channel work: what fails is this channel's own sending.
      return {"a fault in this channel's transmitter or its connection to the bus",
              "another node destroying its frames"};
    }
    // Bus-off is the end of a run of failed transmissions. With nothing received and no receive
    // warnings, no one else was heard and only this channel's own frames failed: likeliest,
    // nobody is there to acknowledge them. (The standard lets a lone node's acknowledgement
    // errors stop counting once it is error passive, so some controllers alone stop short of
    // bus-off; shorted lines or another rate fail every bit, and those reach it.)
    if (!others_send) {
      return {alone, other_rate, "shorted lines"};
    }
    return {other_rate, "shorted lines", wiring};
  }
  if (c.errors > 0 && c.rx == 0) {
    // Errors while not one frame was received whole.
    if (own_frames_fail && !others_send && c.tx == 0 && !listening) {
      // Only its own frames fail and no frame of anyone else was seen: nobody acknowledges.
      return {alone, other_rate};
    }
    // Others are sending, but nothing of it decodes: the channel samples at the wrong rate or
    // sees the bus through a wiring fault.
    return {other_rate, wiring};
  }
  if (c.errors > 0) {
    // Some frames come through whole and some are destroyed: the rate is right, the signal is
    // marginal.
    std::vector<std::string> causes;
    if (listening) {
      // A listening channel acknowledges nothing: with no other receiver on its bus, the
      // sender's frames fail their acknowledgement and are sent again, each with an error frame.
      causes.push_back(
          "no node acknowledges: this channel listens, and its bus has no other receiver");
    }
    causes.insert(causes.end(),
                  {"noise on the bus", "a missing or extra termination, or a long stub",
                   "a node whose bit timing is at the edge of the bus's"});
    return causes;
  }
  // Warnings with no error frame counted: the controller's error counters climbed to their
  // warning level on errors the repeater does not count as error frames.
  return {"errors now and then: noise or a loose connection"};
}

ChannelReading ReadChannel(const CounterComparison& comparison, int channel,
                           const std::optional<RepeaterConfig>& config) {
  const ChannelCounts c = CountsOf(comparison, channel);
  ChannelReading reading;
  reading.channel = channel;
  if (config) {
    reading.listening = (channel == 0 ? config->listen_can0 : config->listen_can1) == 1;
  }
  const bool listening = reading.listening.value_or(false);
  const bool trouble = c.errors + c.bus_off + c.tx_warnings + c.rx_warnings > 0;
  reading.verdict = trouble           ? ChannelVerdict::kTrouble
                    : c.tx + c.rx > 0 ? ChannelVerdict::kHealthy
                                      : ChannelVerdict::kQuiet;
  reading.what = WhatMoved(c, listening, comparison.interval_s);
  if (trouble) {
    reading.likely = TroubleCauses(c, listening, config ? SlotRatesText(*config) : std::string());
  } else if (reading.verdict == ChannelVerdict::kQuiet && !listening) {
    // Nothing at all, not even errors: no node sends, or the bus does not reach the channel.
    reading.likely = {"nothing sends on this bus", "the channel is not connected"};
  }
  if (listening) {
    // In listen mode the channel neither sends nor acknowledges: a bus needs another receiver
    // for its frames to be acknowledged.
    reading.note =
        "it listens: it sends and acknowledges nothing, so its bus needs another node "
        "to acknowledge frames";
  }
  return reading;
}

}  // namespace

bool IsTroubleCounter(int k) {
  const CounterKind kind = KindOfCounter(k);
  return kind != CounterKind::kTx && kind != CounterKind::kRx;
}

bool RoseInTrouble(const CounterComparison& comparison, int k) {
  return IsTroubleCounter(k) && comparison.counters[static_cast<std::size_t>(k)].change > 0;
}

const char* VerdictName(ChannelVerdict verdict) {
  switch (verdict) {
    case ChannelVerdict::kQuiet:
      return "quiet";
    case ChannelVerdict::kHealthy:
      return "healthy";
    case ChannelVerdict::kTrouble:
      return "trouble";
  }
  return "?";
}

std::string ChannelReading::Text() const {
  std::string text =
      std::string(kChannelNames[channel]) + ": " + VerdictName(verdict) + ": " + what;
  for (std::size_t i = 0; i < likely.size(); ++i) {
    text += (i == 0 ? "; likely " : ", or ") + likely[i];
  }
  if (!note.empty()) {
    text += "; " + note;
  }
  return text;
}

bool BusReading::trouble() const {
  return std::any_of(channels.begin(), channels.end(), [](const ChannelReading& channel) {
    return channel.verdict == ChannelVerdict::kTrouble;
  });
}

std::vector<std::string> BusReading::Lines() const {
  std::vector<std::string> lines;
  if (restarted) {
    lines.emplace_back(kRestartedText);
  }
  for (const ChannelReading& channel : channels) {
    lines.push_back(channel.Text());
  }
  return lines;
}

BusReading ReadBus(const CounterComparison& comparison,
                   const std::optional<RepeaterConfig>& config) {
  BusReading reading;
  reading.interval_s = comparison.interval_s;
  reading.restarted = comparison.restarted;
  for (int channel = 0; channel < 2; ++channel) {
    reading.channels[static_cast<std::size_t>(channel)] = ReadChannel(comparison, channel, config);
  }
  return reading;
}

std::string RateText(double per_s) {
  char text[32];
  // The digits follow the rate as rounded, so that 99.97 reads "100" and 0.999 reads "1.0".
  const char* format = per_s >= 99.95 || per_s == 0 ? "%.0f" : per_s >= 0.995 ? "%.1f" : "%.2f";
  std::snprintf(text, sizeof text, format, per_s);
  return text;
}

}  // namespace tarvel
