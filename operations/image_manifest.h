// The image manifest: a small JSON document beside a firmware image that says what the image is,
// so that a station can check the file it is about to write and decide per unit whether to write:
//
//   {
//     "image": "repeater-1.4.bin",
//     "version": "1.4",
//     "size": 13597,
//     "sha256": "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"
//   }
//
// `image` is the image's file name in the manifest's folder (a name, never a path). Portable: the
// digest is computed by the front end (Sha256Hex natively, Web Crypto on the page) and compared
// here, so every front end applies the same checks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "device/status_counters.h"
#include "link/outcome.h"

namespace tarvel {

struct ImageManifest {
  std::string image;        // the image's file name, in the manifest's folder
  FirmwareVersion version;  // the version the image carries
  std::int64_t size = 0;    // bytes
  std::string sha256;       // 64 lower-case hexadecimal digits
  friend bool operator==(const ImageManifest&, const ImageManifest&) = default;
};

// The manifest as a document ending in a newline, keys in the order above.
std::string ImageManifestText(const ImageManifest& manifest);

// The manifest, or why the text is no manifest: "no \"sha256\"", "\"version\" is not X.Y".
using ParsedManifest = Outcome<ImageManifest, std::string>;

// Reads a manifest. Refused: text that is no JSON object, a key other than the four, a missing or
// mistyped one, an image name that is empty or holds a folder, a version that is not X.Y (each part
// 0 to 255), a size outside 1 byte to 16 MiB, a SHA-256 that is not 64 hexadecimal digits (taken in
// either case, kept in lower case).
ParsedManifest ParseImageManifest(std::string_view text);

// Whether an image of `size` bytes with this SHA-256 (hexadecimal, either case) is the one the
// manifest describes, or why not: "is 13,596 bytes, the manifest says 13,597" or "has SHA-256
// 3a6e..., the manifest says 9f86...: the file is not the image the manifest describes (a
// truncated or damaged copy?)".
Outcome<Done, std::string> CheckManifestMatch(const ImageManifest& manifest, std::int64_t size,
                                              std::string_view sha256);

// Where a unit's version stands against the version an image carries.
enum class VersionStep {
  kUpgrade,    // the unit runs an older version
  kSame,       // the unit already runs it
  kDowngrade,  // the unit runs a newer version
};
VersionStep CompareVersions(const FirmwareVersion& unit, const FirmwareVersion& image);

// True when `comment` (a signature's trusted comment) names `version` as "version X.Y", the
// version not running on into more digits ("version 1.40" does not name 1.4).
bool CommentNamesVersion(std::string_view comment, const FirmwareVersion& version);

}  // namespace tarvel
