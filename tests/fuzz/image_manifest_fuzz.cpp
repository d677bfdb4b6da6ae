// Arbitrary text as an image manifest and as minisign's key and signature files: each reader
// gives a value or one reason, never both and never neither, and a manifest it gives is written
// and read back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz_check.h"
#include "operations/image_manifest.h"
#include "operations/minisign_format.h"

using tarvel::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = tarvel::fuzz::InputText(data, size);
  const tarvel::ParsedManifest parsed = tarvel::ParseImageManifest(text);
  tarvel::fuzz::CheckValueOrReason(parsed);
  if (parsed) {
    const tarvel::ParsedManifest again =
        tarvel::ParseImageManifest(tarvel::ImageManifestText(*parsed));
    Check(again.ok() && *again == *parsed);
    Check(parsed->sha256.size() == 64 && parsed->size > 0);
  }
  const auto key = tarvel::ParseMinisignPublicKey(text);
  tarvel::fuzz::CheckValueOrReason(key);
  const auto signature = tarvel::ParseMinisignSignature(text);
  tarvel::fuzz::CheckValueOrReason(signature);
  return 0;
}
