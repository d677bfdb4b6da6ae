/*
 * Writes and reads the JSON manifest that goes with a firmware image, checks a file against it,
 * and compares versions. ParseImageManifest settles the document's shape and keys before it
 * touches a value, then checks the values one by one and stops at the first problem with a text
 * for the operator. It stores the digest in lower case, which CheckManifestMatch relies on. The
 * version functions at the end work on their own, without a manifest.
 */
#include "operations/image_manifest.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "device/version_text.h"
#include "operations/fault_text.h"
#include "operations/image_check.h"
#include "operations/number_text.h"

namespace tarvel {
namespace {

using Json = nlohmann::ordered_json;

// Takes digits of either case. The unsigned parameter matters here and in the helpers below: the
// cctype functions are undefined for negative values, which a plain char above 0x7F may be.
bool IsHexDigest(std::string_view text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(),
                                          [](unsigned char c) { return std::isxdigit(c) != 0; });
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

// A file name without a folder: no separators of either system, no control characters, and not
// one of the names that mean a folder.
bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") {
    return false;
  }
  // The colon also rules out drive prefixes such as C:image.bin. Spaces and bytes above 0x7F pass,
  // so UTF-8 names are accepted.
  return std::none_of(name.begin(), name.end(), [](unsigned char c) {
    return c == '/' || c == '\\' || c == ':' || c < 0x20 || c == 0x7F;
  });
}

ParsedManifest Refused(std::string error) {
  return FailWith(std::move(error));
}

}  // namespace

std::string ImageManifestText(const ImageManifest& manifest) {
  Json document;
  // The ordered JSON type keeps the order of insertion, so these assignments fix the order of the
  // keys in the text.
  document["image"] = manifest.image;
  document["version"] = VersionNumberText(manifest.version);
  document["size"] = manifest.size;
  document["sha256"] = manifest.sha256;
  return document.dump(2) + "\n";
}

ParsedManifest ParseImageManifest(std::string_view text) {
  // With exceptions off, a syntax error yields a discarded value instead of a throw, so that state
  // has to be tested before anything else.
  const Json document = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded()) {
    return Refused("not JSON");
  }
  if (!document.is_object()) {
    return Refused("not a JSON object");
  }
  // Runs before the search for missing keys, so a misspelt "sha265" is reported by its name and
  // not as a missing "sha256".
  for (const auto& [key, value] : document.items()) {
    if (key != "image" && key != "version" && key != "size" && key != "sha256") {
      return Refused("unknown key \"" + key + "\" (a manifest holds image, version, size, sha256)");
    }
  }
  // The lookups below use operator[] on a const document, which is undefined for an absent key;
  // this loop makes sure all four are there.
  for (const char* key : {"image", "version", "size", "sha256"}) {
    if (!document.contains(key)) {
      return Refused(std::string("no \"") + key + "\"");
    }
  }
  ImageManifest manifest;
  const Json& image = document["image"];
  if (!image.is_string() || !IsPlainFileName(image.get<std::string>())) {
    return Refused("\"image\" is not a file name (the image's name in the manifest's folder)");
  }
  manifest.image = image.get<std::string>();
  const Json& version = document["version"];
  // The type is tested before get, which throws when the value is no string.
  const std::optional<FirmwareVersion> parsed =
      version.is_string() ? ParseVersionText(version.get<std::string>()) : std::nullopt;
  if (!parsed) {
    return Refused("\"version\" is not \"X.Y\" (e.g. \"1.4\")");
  }
  manifest.version = *parsed;
  const Json& size = document["size"];
  // A size written as 1024.0 or "1024" is refused here; a negative whole number gets through and
  // is left to the size check below.
  if (!size.is_number_integer()) {
    return Refused("\"size\" is not a whole number of bytes");
  }
  manifest.size = size.get<std::int64_t>();
  if (const Outcome<Done, std::string> writable = CheckImageSize(manifest.size); !writable) {
    return Refused("\"size\" " + writable.error());
  }
  const Json& sha256 = document["sha256"];
  if (!sha256.is_string() || !IsHexDigest(sha256.get<std::string>())) {
    return Refused("\"sha256\" is not 64 hexadecimal digits");
  }
  manifest.sha256 = Lower(sha256.get<std::string>());
  return manifest;
}

Outcome<Done, std::string> CheckManifestMatch(const ImageManifest& manifest, std::int64_t size,
                                              std::string_view sha256) {
  // Size goes first, so a truncated copy is reported by its length and not merely by a digest that
  // differs.
  if (size != manifest.size) {
    return "is " + GroupedNumber(size) + " bytes, the manifest says " +
           GroupedNumber(manifest.size) +
           ": the file is not the image the manifest describes (a truncated or damaged copy?)";
  }
  // Only the digest passed in is lowered. The manifest's own must already be in lower case, as
  // ParseImageManifest leaves it, or equal digests would not match.
  if (Lower(sha256) != manifest.sha256) {
    return "has SHA-256 " + Lower(sha256) + ", the manifest says " + manifest.sha256 +
           ": the file is not the image the manifest describes (a damaged copy?)";
  }
  return Done{};
}

VersionStep CompareVersions(const FirmwareVersion& unit, const FirmwareVersion& image) {
  if (unit == image) {
    return VersionStep::kSame;
  }
  // The minor number decides only between equal majors: from 1.9 to 2.0 is an upgrade, and so is
  // 1.9 to 1.10, since the parts are compared as numbers.
  const bool older =
      unit.major != image.major ? unit.major < image.major : unit.minor < image.minor;
  return older ? VersionStep::kUpgrade : VersionStep::kDowngrade;
}

bool CommentNamesVersion(std::string_view comment, const FirmwareVersion& version) {
  const std::string wanted = "version " + VersionNumberText(version);
  // One rejected match does not end the search: in "version 1.40, was version 1.4" the second
  // match counts when 1.4 is wanted. "subversion 1.4" fails at its start, while "version 1.4." at
  // the end of a sentence passes, because no digit follows the point.
  for (std::size_t at = comment.find(wanted); at != std::string_view::npos;
       at = comment.find(wanted, at + 1)) {
    const bool starts = at == 0 || std::isalnum(static_cast<unsigned char>(comment[at - 1])) == 0;
    const std::size_t end = at + wanted.size();
    // "version 1.40" and "version 1.4.2" name other versions.
    const bool ends = end == comment.size() ||
                      (std::isdigit(static_cast<unsigned char>(comment[end])) == 0 &&
                       !(comment[end] == '.' && end + 1 < comment.size() &&
                         std::isdigit(static_cast<unsigned char>(comment[end + 1])) != 0));
    if (starts && ends) {
      return true;
    }
  }
  return false;
}

}  // namespace tarvel
