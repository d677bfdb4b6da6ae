// The configuration file of `config export` and `config apply`: a small, versioned JSON document
// with every slot's rate, sample point and four codes, and both listen flags:
//
//   {
//     "format": "tarvel-config",
//     "version": 1,
//     "slots": [
//       {
//         "slot": 1,
//         "bit_rate_kbps": 250,
//         "sample_point_pct": 75,
//         "prescaler": 15,
//         "seg_a": 3,
//         "seg_b": 3,
//         "seg_c": 2
//       },
//       ...
//     ],
//     "listen_can0": false,
//     "listen_can1": false
//   }
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "device/repeater_config.h"
#include "timing/bit_rate_table.h"

namespace tarvel::cli {

inline constexpr std::string_view kConfigDocumentFormat = "tarvel-config";
inline constexpr int kConfigDocumentVersion = 1;

// The document for a configuration as it stands (codes and what they give), ending in a newline.
std::string ConfigDocumentText(const RepeaterConfig& config);

struct ParsedConfigDocument {
  std::optional<RepeaterConfig> config;  // rates and sample points filled in
  int error_line = 0;                    // 1-based; 0 when the reason concerns no one line
  std::string error;
  std::array<bool, kSlotCount> codes_given{};  // the slots whose codes the document names
};

// Reads a document. Refused, with the line and the reason: text that is not JSON, an unknown or
// repeated key, a missing or mistyped field, a version this program does not read, six slots
// other than 1 to 6 once each, a (rate, sample point) pair the table lacks, codes out of range or
// giving another rate or sample point than the slot names. The codes may be left out of a slot as
// a whole; the table's codes for its pair are taken then. Both listen modes on is refused too.
ParsedConfigDocument ParseConfigDocument(std::string_view text, const BitRateTable& table);

}  // namespace tarvel::cli
