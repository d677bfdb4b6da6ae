/*
 * Checks a chosen file's size before parsing its text, so an oversized file is refused whatever it
 * holds, and condenses an accepted manifest into one line for the panel.
 */
#include "web/core/manifest_file.h"

#include "device/version_text.h"
#include "operations/number_text.h"

namespace tarvel::web {

Outcome<ImageManifest, std::string> ReadManifestFile(std::string_view name, std::int64_t size,
                                                     std::string_view text) {
  const std::string file(name.empty() ? std::string_view("The file") : name);
  // Exactly 65,536 bytes still pass; 65,537 do not.
  if (size > kMaxManifestFileBytes) {
    return FailWith(file + " is " + ByteCount(size) +
                    ", too large for an image manifest (a small JSON file that tarvelctl image "
                    "manifest writes beside the image).");
  }
  ParsedManifest parsed = ParseImageManifest(text);
  if (!parsed) {
    return FailWith(file + " is no image manifest: " + parsed.error() + ".");
  }
  return std::move(*parsed);
}

// The digest needs at least 8 characters: with fewer, the unsigned size() - 8 wraps and substr
// throws.
std::string ManifestSummaryText(const ImageManifest& manifest) {
  const std::string& digest = manifest.sha256;
  return "Manifest: version " + VersionNumberText(manifest.version) + " of " + manifest.image +
         ", " + ByteCount(manifest.size) + ", SHA-256 " + digest.substr(0, 8) + "\u2026" +
         digest.substr(digest.size() - 8);
}

}  // namespace tarvel::web
