/*
 * Turns the text of minisign's two files into fixed-size fields, checking their form but no
 * cryptography. Both parsers split the text into lines, decode the base64 ones, and test the
 * decoded length and algorithm letters before copying fields out at fixed offsets. The first
 * mismatch returns its reason, and lines beyond those needed are ignored.
 */
#include "operations/minisign_format.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace tarvel {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

// Standard base64 with padding, as minisign writes it; nothing for any other text.
std::optional<std::vector<std::uint8_t>> DecodeBase64(std::string_view text) {
  // The loop reads four characters at a time without further bounds checks, so it relies on whole
  // groups.
  if (text.empty() || text.size() % 4 != 0) {
    return std::nullopt;
  }
  const auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z')
      return c - 'A';
    if (c >= 'a' && c <= 'z')
      return c - 'a' + 26;
    if (c >= '0' && c <= '9')
      return c - '0' + 52;
    if (c == '+')
      return 62;
    if (c == '/')
      return 63;
    return -1;
  };
  std::vector<std::uint8_t> bytes;
  for (std::size_t at = 0; at < text.size(); at += 4) {
    const bool last = at + 4 == text.size();
    std::uint32_t group = 0;
    int padding = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const char c = text[at + i];
      // Padding counts only in the last group, as its fourth character or as both its third and
      // fourth. Any other '=' falls through to value(), gets -1 and refuses the text: "QQ=="
      // decodes, "QQ=A" does not.
      if (c == '=' && last && i >= 2 && (i == 3 || text[at + 3] == '=')) {
        ++padding;
        group <<= 6;
        continue;
      }
      const int v = value(c);
      if (v < 0 || padding > 0) {
        return std::nullopt;
      }
      group = (group << 6) | static_cast<std::uint32_t>(v);
    }
    // The group is 24 bits, padding having shifted in zeros, so the first byte is at bits 16 to 23
    // in each case. "QQ==" gives 0x410000 with two paddings, hence the single byte 0x41.
    bytes.push_back(static_cast<std::uint8_t>(group >> 16));
    if (padding < 2)
      bytes.push_back(static_cast<std::uint8_t>(group >> 8));
    if (padding < 1)
      bytes.push_back(static_cast<std::uint8_t>(group));
  }
  return bytes;
}

// The file's lines without their line ends ("\n" or "\r\n").
std::vector<std::string_view> Lines(std::string_view text) {
  // The lines are views into the caller's text and must not outlive it. A newline at the very end
  // adds no empty line after it.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    lines.push_back(line);
    if (end == std::string_view::npos) {
      break;
    }
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Copies N bytes without a bounds check; callers test the decoded length first.
template <std::size_t N>
void Take(const std::vector<std::uint8_t>& bytes, std::size_t from,
          std::array<std::uint8_t, N>& to) {
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(from), N, to.begin());
}

}  // namespace

Outcome<MinisignPublicKey, std::string> ParseMinisignPublicKey(std::string_view text) {
  const std::vector<std::string_view> lines = Lines(text);
  if (lines.size() < 2 || !lines[0].starts_with(kUntrustedPrefix)) {
    return FailWith("not a minisign public key (an \"untrusted comment:\" line, then the key)");
  }
  const std::optional<std::vector<std::uint8_t>> bytes = DecodeBase64(lines[1]);
  // 42 bytes are 2 letters, 8 of key id and 32 of key. The length is tested before the letters, so
  // that indexing and the offsets 2 and 10 below stay in range.
  if (!bytes || bytes->size() != 42 || (*bytes)[0] != 'E' || (*bytes)[1] != 'd') {
    return FailWith("the second line is not a minisign public key (base64 of an Ed25519 key)");
  }
  MinisignPublicKey key;
  Take(*bytes, 2, key.key_id);
  Take(*bytes, 10, key.key);
  return key;
}

Outcome<MinisignSignature, std::string> ParseMinisignSignature(std::string_view text) {
  const std::vector<std::string_view> lines = Lines(text);
  if (lines.size() < 4 || !lines[0].starts_with(kUntrustedPrefix)) {
    return FailWith(
        "not a minisign signature (an \"untrusted comment:\" line, the signature, a "
        "\"trusted comment:\" line and the global signature)");
  }
  const std::optional<std::vector<std::uint8_t>> bytes = DecodeBase64(lines[1]);
  // Here 2 letters, 8 of key id and 64 of signature make 74. The second letter later sets
  // prehashed.
  if (!bytes || bytes->size() != 74 || (*bytes)[0] != 'E' ||
      ((*bytes)[1] != 'D' && (*bytes)[1] != 'd')) {
    return FailWith("the second line is not a minisign signature (base64 of ED or Ed)");
  }
  if (!lines[2].starts_with(kTrustedPrefix)) {
    return FailWith("the third line is not the \"trusted comment:\" line");
  }
  const std::optional<std::vector<std::uint8_t>> global = DecodeBase64(lines[3]);
  if (!global || global->size() != 64) {
    return FailWith("the fourth line is not a global signature (base64 of 64 bytes)");
  }
  MinisignSignature signature;
  signature.prehashed = (*bytes)[1] == 'D';
  Take(*bytes, 2, signature.key_id);
  Take(*bytes, 10, signature.signature);
  // Kept exactly as it stands after the prefix, spaces included, because the global signature is
  // verified over these bytes.
  signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  Take(*global, 0, signature.global_signature);
  return signature;
}

std::string MinisignKeyIdText(const MinisignKeyId& id) {
  std::string text;
  // The test decrements i after comparing, so the body sees 7 down to 0 and the unsigned index
  // never wraps inside it. An id whose first byte is 0x97 ends in "97".
  for (std::size_t i = id.size(); i-- > 0;) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", id[i]);
    text += digits;
  }
  return text;
}

}  // namespace tarvel
