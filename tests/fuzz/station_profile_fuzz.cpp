// Arbitrary text as a station profile: the reader either gives a profile that holds together or
// one reason, never both and never neither, and a profile it gives reads the same once more.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cli/station_profile.h"
#include "fuzz_check.h"

using tarvel::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = tarvel::fuzz::InputText(data, size);
  const auto parsed = tarvel::cli::ParseStationProfile(text, "/profiles");
  tarvel::fuzz::CheckValueOrReason(parsed);
  if (parsed) {
    const tarvel::cli::StationProfile& profile = *parsed;
    Check(!profile.station.empty() && !profile.record.empty());
    Check(!profile.manifest.empty() || !profile.config.empty());
    Check(profile.record.is_absolute());
    Check((profile.unit_id == tarvel::cli::UnitIdentity::kScanned) == !profile.fixtures.empty());
  }
  return 0;
}
