// Arbitrary text as tarvelctl's slot assignments, bit rates and sample points. The checks catch a
// parser that accepts what the table does not hold, or a rate or sample point it misread.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/rate_text.h"
#include "cli/slot_assignment.h"
#include "fuzz_check.h"

namespace {

using tarvel::fuzz::Check;

const tarvel::BitRateTable& Table() {
  static const tarvel::BitRateTable table = tarvel::ComputeBitRateTable();
  return table;
}

bool InTable(const tarvel::BitTiming& timing) {
  for (const tarvel::BitRateEntry& rate : Table().Rates()) {
    for (const tarvel::SamplePointEntry& entry : rate.sample_points) {
      if (tarvel::ToBitTiming(rate, entry) == timing) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = tarvel::fuzz::InputText(data, size);

  const auto rate = tarvel::cli::ParseBitRateKbps(text);
  tarvel::fuzz::CheckValueOrReason(rate);
  if (rate) {
    Check(*rate >= 0);
  }
  const auto sample_point = tarvel::cli::ParseSamplePoint(text);
  tarvel::fuzz::CheckValueOrReason(sample_point);

  // Each line one assignment, all of them together as config set takes them.
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  for (const std::string& line : lines) {
    const auto assignment = tarvel::cli::ParseSlotAssignment(line, Table());
    tarvel::fuzz::CheckValueOrReason(assignment);
    if (assignment) {
      Check(assignment->slot >= 1 && assignment->slot <= tarvel::kSlotCount);
      Check(InTable(assignment->timing));
    }
  }
  const auto all = tarvel::cli::ParseSlotAssignments(lines, Table());
  if (all) {
    Check(all->size() == lines.size());
    const tarvel::RepeaterConfig config =
        tarvel::cli::ApplyChanges(tarvel::DefaultConfig(), *all, std::nullopt);
    for (const tarvel::cli::SlotAssignment& assignment : *all) {
      Check(config.slots[static_cast<std::size_t>(assignment.slot - 1)] == assignment.timing);
    }
    tarvel::RateWarnings(*all);
  }
  return 0;
}
