// The exporter's metric families for a set of repeaters' scrapes, every series labelled with the
// repeater (the port as given). A repeater that is down has only tarvel_repeater_up (0) and its
// scrape's duration: its counters go stale rather than report a value nobody read.
//
// Each repeater's sample lines are written on their own (SamplesOf), family by family, so that
// the thread that read a repeater writes them as soon as its read is over, side by side with the
// other repeaters' reads; the answer then only puts each family's lines together under its HELP
// and TYPE lines. Written after the last read, the lines of 64 repeaters took the answering
// thread 0.6 to 0.8 ms on a loaded machine, each repeater's own a few microseconds.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/exporter/repeater_source.h"

namespace tarvel::cli {

// The families, in the order of the answer.
inline constexpr std::size_t kMetricFamilyCount = 10;

// One repeater's sample lines, the families' one after another.
struct RepeaterSamples {
  std::string text;
  // Where each family's lines end in text (the first begin at 0, each next where one ends).
  std::array<std::size_t, kMetricFamilyCount> ends{};
};

RepeaterSamples SamplesOf(const RepeaterScrape& scrape);

// The answer in pieces, in order: each family's HELP and TYPE lines, then every repeater's lines of
// that family, from the samples that each scrape carries, or, where one carries none, written
// here. The pieces stay valid while the scrapes and this do.
class MetricsPieces {
 public:
  explicit MetricsPieces(std::span<const RepeaterScrape> scrapes);
  MetricsPieces(const MetricsPieces&) = delete;
  MetricsPieces& operator=(const MetricsPieces&) = delete;

  const std::vector<std::string_view>& pieces() const { return pieces_; }
  std::size_t size() const { return size_; }  // bytes of them all
  std::string Text() const;

 private:
  std::vector<RepeaterSamples> written_here_;
  std::vector<std::string_view> pieces_;
  std::size_t size_ = 0;
};

// The answer as one text.
std::string RepeaterMetrics(std::span<const RepeaterScrape> scrapes);

}  // namespace tarvel::cli
