// The exporter's metric families for a set of repeaters' scrapes, every series labelled with the
// repeater (the port as given). A repeater that is down has only tarvel_repeater_up (0) and its
// scrape's duration: its counters go stale rather than report a value nobody read.
#pragma once

#include <span>
#include <string>

#include "cli/exporter/repeater_source.h"

namespace tarvel::cli {

std::string RepeaterMetrics(std::span<const RepeaterScrape> scrapes);

}  // namespace tarvel::cli
