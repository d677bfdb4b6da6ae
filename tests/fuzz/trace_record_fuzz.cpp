// Arbitrary bytes as a record file and as one record line: the summary accounts for every line
// (a record or a line that is none), and a line the reader takes is written back as one line
// that reads the same again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "operations/trace_record.h"

using tarvel::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = tarvel::fuzz::InputText(data, size);
  const tarvel::RecordSummary summary = tarvel::SummariseRecords(text);
  const auto lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
  Check(summary.records + static_cast<int>(summary.bad_lines.size()) <= lines);
  int counted = 0;
  for (const auto& [code, count] : summary.per_outcome) {
    Check(tarvel::ParseUnitOutcomeName(code).has_value());
    counted += count;
  }
  Check(counted == summary.records);

  const std::string_view first = text.substr(0, text.find('\n'));
  const tarvel::ParsedRecord parsed = tarvel::ParseRecordLine(first);
  tarvel::fuzz::CheckValueOrReason(parsed);
  if (parsed) {
    const std::string line = tarvel::RecordLine(*parsed);
    Check(!line.empty() && line.find('\n') == line.size() - 1);
    const tarvel::ParsedRecord again = tarvel::ParseRecordLine(line.substr(0, line.size() - 1));
    Check(again.ok());
    Check(tarvel::RecordLine(*again) == line);
  }
  return 0;
}
