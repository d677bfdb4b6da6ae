// The image a command is about to write, read and checked before any port is opened, the same
// way for `update` and `station`: the file (named, or the one its manifest names beside it), its
// size and SHA-256 against the manifest, its kind, and with a trusted key its minisign signature
// in IMAGE.minisig naming the version in its trusted comment.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "device/status_counters.h"
#include "link/outcome.h"
#include "operations/image_manifest.h"

namespace tarvel::cli {

struct ImageChoice {
  std::string manifest_path;     // empty: no manifest
  std::string image_path;        // empty: the image the manifest names, beside it
  std::string trusted_key_path;  // empty: no signature is checked
  // Without a manifest, the version the signature's trusted comment must name (if any).
  std::optional<FirmwareVersion> version = std::nullopt;
  bool force = false;  // a file that looks like another kind is written anyway
  // How the refusals name what the operator can change: "--force" (empty: no hint), and the
  // trusted key's option or field ("--trusted-key", "\"trusted_key\"").
  std::string force_option = "--force";
  std::string key_option = "--trusted-key";
};

struct CheckedImage {
  std::vector<std::uint8_t> bytes;
  std::string path;    // as read
  std::string name;    // the file's name, for records
  std::string sha256;  // of bytes, lower-case hexadecimal
  std::optional<ImageManifest> manifest;
};

// The folder part of a path, with its separator ("fw/" for "fw/m.json"); empty for a bare name.
std::string FolderOf(const std::string& path);
// The file's name: the path after its last separator.
std::string BaseName(const std::string& path);

// The image, or the one-line reason it is not written (each ends in "nothing was sent" where
// the operator could think otherwise): a manifest that cannot be read or is no manifest, an
// image that cannot be read, is not the manifest's (size, SHA-256), breaks the size rule or
// looks like another kind of file (unless force), and with a trusted key: a build that cannot
// check signatures, a key or signature that cannot be read, a signature that is not good.
Outcome<CheckedImage, std::string> LoadCheckedImage(const ImageChoice& choice);

}  // namespace tarvel::cli
