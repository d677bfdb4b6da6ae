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
//
// Version 2 adds the buses that the slots serve, each with the slots it serves and its figures
// in whole units (a slot serves at most one bus; a slot in none is not judged):
//
//     "buses": [
//       {
//         "slots": [1, 2],
//         "length_mm": 80000,
//         "cable_delay_ps_per_m": 5000,
//         "node_delay_ps": 250000,
//         "sjw_tq": 1,
//         "oscillator_tolerance_ppm": 1000
//       }
//     ]
//
// A document without buses is written as version 1, which every tarvelctl reads.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <vector>

#include "device/repeater_config.h"
#include "link/outcome.h"
#include "timing/bit_rate_table.h"
#include "timing/bus_description.h"

namespace tarvel::cli {

inline constexpr std::string_view kConfigDocumentFormat = "tarvel-config";
inline constexpr int kConfigDocumentVersion = 2;
inline constexpr int kConfigDocumentVersionWithoutBuses = 1;

// One bus of a document and the slots (1..6) that serve it.
struct DocumentBus {
  std::vector<int> slots;
  BusDescription bus;
};

// The document for a configuration as it stands (codes and what they give), ending in a newline;
// version 2 with the buses when there are any, else version 1.
std::string ConfigDocumentText(const RepeaterConfig& config,
                               const std::vector<DocumentBus>& buses = {});

struct ConfigDocument {
  RepeaterConfig config;                       // rates and sample points filled in
  std::array<bool, kSlotCount> codes_given{};  // the slots whose codes the document names
  std::vector<DocumentBus> buses;              // as the document lists them
};

// Why a document is refused, and where.
struct DocumentProblem {
  int line = 0;  // 1-based; 0 when the reason concerns no one line
  std::string reason;
};
// "PATH:LINE: REASON", or "PATH: REASON" for a reason that concerns no one line.
std::string DocumentProblemText(std::string_view path, const DocumentProblem& problem);

using ParsedConfigDocument = Outcome<ConfigDocument, DocumentProblem>;

// Reads a document of version 1 or 2. Refused, with the line and the reason: text that is not
// JSON, a format or version this program does not read (checked before anything else, so that a
// newer document is refused as newer, not for a key it added), an unknown or repeated key, a
// missing or mistyped field, a version this program does not read, six slots other than 1 to 6 once
// each, a (rate, sample point) pair the table lacks, codes out of range or giving another rate or
// sample point than the slot names. The codes may be left out of a slot as a whole; the table's
// codes for its pair are taken then. Both listen modes on is refused too, and a bus with a figure
// out of range or a slot that serves two buses.
ParsedConfigDocument ParseConfigDocument(std::string_view text, const BitRateTable& table);

}  // namespace tarvel::cli
