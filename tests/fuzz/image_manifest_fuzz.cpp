// Arbitrary text as an image manifest and as minisign's key and signature files: each reader
// gives a value or one reason, never both and never neither, and a manifest it gives is written
// and read back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "operations/image_manifest.h"
#include "operations/minisign_format.h"

namespace {

void Check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const tarvel::ParsedManifest parsed = tarvel::ParseImageManifest(text);
  Check(parsed.ok() || !parsed.error().empty());
  if (parsed) {
    const tarvel::ParsedManifest again =
        tarvel::ParseImageManifest(tarvel::ImageManifestText(*parsed));
    Check(again.ok() && *again == *parsed);
    Check(parsed->sha256.size() == 64 && parsed->size > 0);
  }
  const auto key = tarvel::ParseMinisignPublicKey(text);
  Check(key.ok() || !key.error().empty());
  const auto signature = tarvel::ParseMinisignSignature(text);
  Check(signature.ok() || !signature.error().empty());
  return 0;
}
