/*
 * Turns text fields into bytes, integers and words. A field that does not parse as a whole comes
 * back as nullopt, so callers see no partial result. ParseCounterValue builds on ParseInteger and
 * so takes the same notations. SplitWords copies no characters: its words are views that last only
 * as long as the text they were cut from.
 */
#include "sim/model/text_fields.h"

#include <charconv>

namespace tarvel::sim {
namespace {

int DigitValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> ParseHexBytes(std::string_view text) {
  std::vector<std::uint8_t> bytes;
  // The first digit of a pair waits here, with -1 for none. Blanks leave it alone, so "0 F" is the
  // single byte 15.
  int high = -1;
  for (const char c : text) {
    if (c == ' ' || c == '\t') {
      continue;
    }
    const int value = DigitValue(c);
    if (value < 0) {
      return std::nullopt;
    }
    if (high < 0) {
      high = value;
    } else {
      bytes.push_back(static_cast<std::uint8_t>(high * 16 + value));
      high = -1;
    }
  }
  // A digit still waiting means an odd count. Empty text passes and gives no bytes.
  if (high >= 0) {
    return std::nullopt;
  }
  return bytes;
}

std::optional<std::int64_t> ParseInteger(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  // One sign is taken, and only ahead of the 0x: "-0x10" is -16, while "0x-10" and "--5" are
  // refused.
  if (text.empty() || text.front() == '-' || text.front() == '+') {
    return std::nullopt;
  }
  std::uint64_t magnitude = 0;
  const char* end = text.data() + text.size();
  const auto [stop, status] = std::from_chars(text.data(), end, magnitude, base);
  // Values beyond 2^62 are of no use here and keep the negation below simple.
  if (status != std::errc{} || stop != end || magnitude > (std::uint64_t{1} << 62)) {
    return std::nullopt;
  }
  const auto value = static_cast<std::int64_t>(magnitude);
  return negative ? -value : value;
}

std::optional<std::int32_t> ParseCounterValue(std::string_view text) {
  const auto value = ParseInteger(text);
  if (!value || *value < INT32_MIN || *value > UINT32_MAX) {
    return std::nullopt;
  }
  // The unsigned step keeps the low 32 bits, so 4294967295 and -1 both end as -1.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(*value));
}

std::vector<std::string_view> SplitWords(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t begin = text.find_first_not_of(" \t", start);
    if (begin == std::string_view::npos) {
      break;
    }
    std::size_t end = text.find_first_of(" \t", begin);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    words.push_back(text.substr(begin, end - begin));
    start = end;
  }
  return words;
}

}  // namespace tarvel::sim
