/*
 * Looks up the phrase that tells what an option takes, from a fixed table searched by exact name.
 */
#include "cli/option_words.h"

#include <array>
#include <utility>

namespace tarvel::cli {

std::string OptionTakes(std::string_view option) {
  // Some phrases also stand in the parsers' own refusals, such as those of --watch in ParseSeconds
  // and --max-error in ParsePercent; change both together or the same option is described in two
  // ways. The array's size is written out, so a new row needs a higher count to compile.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 15> kTakes{{
      {"--port", "a serial port: /dev/ttyUSB0, COM12, usb:VID[:PID], serial:NUMBER or id:TEXT"},
      {"--watch", "seconds (1, 0.5, 2s or 500ms)"},
      {"--count", "a number of reads"},
      {"--max-missed", "a number of reads"},
      {"--max-error", "a percentage (0.5 or 0.5%)"},
      {"--rate", "a bit rate (250, 500k or 1M)"},
      {"--sample-point", "a sample point in percent (75 or 87.5)"},
      {"--listen", "a listen mode: can0, can1 or none"},
      {"--image", "a file name (leave --image out for the carried image)"},
      {"--expect-version", "a version, MAJOR.MINOR (1.3)"},
      {"--bus-length", "a length (80m or 12.5m)"},
      {"--cable-delay", "a delay per metre (5ns/m)"},
      {"--node-delay", "a delay (250ns)"},
      {"--sjw", "a number of quanta (1 or 2tq)"},
      {"--oscillator", "a tolerance (0.1% or 100ppm)"},
  }};
  // The name must match in full, dashes included: "watch" finds nothing and falls through to the
  // empty string.
  for (const auto& [name, takes] : kTakes) {
    if (name == option) {
      return std::string(takes);
    }
  }
  return {};
}

}  // namespace tarvel::cli
