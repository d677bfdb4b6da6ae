// The image manifest that the operator chose beside the image in the page's firmware panel: read
// from the file's bytes (refused, with why, when the file is too large to be one or is no
// manifest), and what the panel says of it. What a manifest holds and what it is checked against
// is the operations layer's (operations/image_manifest.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "link/outcome.h"
#include "operations/image_manifest.h"

namespace tarvel::web {

// A manifest is a few hundred bytes; a larger file was picked by mistake and is not read whole.
inline constexpr std::int64_t kMaxManifestFileBytes = 64 * 1024;

// The manifest in the file, or why the file is not taken ("m.json is no image manifest:
// \"sha256\" is not 64 hexadecimal digits."). `name` and `size` are the file's; `text` is what
// was read of it (at most kMaxManifestFileBytes, which a larger file is refused before).
Outcome<ImageManifest, std::string> ReadManifestFile(std::string_view name, std::int64_t size,
                                                     std::string_view text);

// "Manifest: version 1.4 of repeater-1.4.bin, 13,597 bytes, SHA-256 9f86d081…b0f00a08".
std::string ManifestSummaryText(const ImageManifest& manifest);

}  // namespace tarvel::web
