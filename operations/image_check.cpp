#include "operations/image_check.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "device/firmware_update.h"

namespace tarvel {
namespace {

bool StartsWith(std::span<const std::uint8_t> bytes, std::string_view magic) {
  return bytes.size() >= magic.size() &&
         std::equal(magic.begin(), magic.end(), bytes.begin(),
                    [](char m, std::uint8_t b) { return static_cast<std::uint8_t>(m) == b; });
}

// The length of the well-formed UTF-8 sequence at the start of bytes (RFC 3629: no overlong form,
// no surrogate, nothing past U+10FFFF), 0 when it is none.
std::size_t Utf8SequenceLength(std::span<const std::uint8_t> bytes) {
  const std::uint8_t lead = bytes[0];
  if (lead < 0x80) {
    return 1;
  }
  std::size_t length = 0;
  std::uint8_t low = 0x80;  // the range of the second byte, narrowed where the lead demands it
  std::uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    low = lead == 0xE0 ? 0xA0 : low;
    high = lead == 0xED ? 0x9F : high;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    low = lead == 0xF0 ? 0x90 : low;
    high = lead == 0xF4 ? 0x8F : high;
  } else {
    return 0;  // a continuation byte, an overlong lead (C0, C1) or F5 to FF
  }
  if (bytes.size() < length || bytes[1] < low || bytes[1] > high) {
    return 0;
  }
  for (std::size_t i = 2; i < length; ++i) {
    if (bytes[i] < 0x80 || bytes[i] > 0xBF) {
      return 0;
    }
  }
  return length;
}

// Printable ASCII, the usual white space, or well-formed UTF-8 without control characters: what
// an editor writes. Erased flash (0xFF), a lone byte above 0x7F and Latin-1 are not text.
bool IsText(std::span<const std::uint8_t> bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::uint8_t b = bytes[i];
    if (b < 0x80) {
      if ((b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f') || b == 0x7F) {
        return false;
      }
      ++i;
      continue;
    }
    const std::size_t length = Utf8SequenceLength(bytes.subspan(i));
    // C1 controls (U+0080 to U+009F) are no printable text either.
    if (length == 0 || (b == 0xC2 && bytes[i + 1] < 0xA0)) {
      return false;
    }
    i += length;
  }
  return true;
}

bool HexDigit(std::uint8_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Every non-empty line starts with lead and continues in hexadecimal digits (S-records: the record
// type digit first).
bool RecordLines(std::span<const std::uint8_t> bytes, char lead) {
  bool any = false;
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t end = i;
    while (end < bytes.size() && bytes[end] != '\n') {
      ++end;
    }
    std::size_t last = end;
    while (last > i && (bytes[last - 1] == '\r' || bytes[last - 1] == ' ')) {
      --last;
    }
    if (last > i) {
      if (bytes[i] != static_cast<std::uint8_t>(lead) || last - i < 3 ||
          !std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                       bytes.begin() + static_cast<std::ptrdiff_t>(last), HexDigit)) {
        return false;
      }
      any = true;
    }
    i = end + 1;
  }
  return any;
}

std::uint8_t FirstNonSpace(std::span<const std::uint8_t> bytes) {
  for (const std::uint8_t b : bytes) {
    if (b != ' ' && b != '\t' && b != '\n' && b != '\r') {
      return b;
    }
  }
  return 0;
}

}  // namespace

Outcome<Done, std::string> CheckImageSize(std::int64_t bytes) {
  if (ImageSizeAcceptable(bytes)) {
    return Done{};
  }
  return std::string(bytes <= 0 ? "is empty" : "is larger than 16 MiB") +
         " (a firmware image holds 1 byte to 16 MiB)";
}

ImageKind RecogniseImage(std::span<const std::uint8_t> bytes) {
  const std::string pick = "pick the repeater's raw firmware image (a .bin file)";
  if (StartsWith(bytes, "\x89PNG")) {
    return {"a PNG picture", pick};
  }
  if (StartsWith(bytes, "\xFF\xD8\xFF")) {
    return {"a JPEG picture", pick};
  }
  if (StartsWith(bytes, "GIF8")) {
    return {"a GIF picture", pick};
  }
  if (StartsWith(bytes, "%PDF")) {
    return {"a PDF document", pick};
  }
  if (StartsWith(bytes, "PK\x03\x04") || StartsWith(bytes, "PK\x05\x06")) {
    return {"a ZIP archive", "unpack it and " + pick};
  }
  if (StartsWith(bytes, "\x1F\x8B")) {
    return {"a gzip archive", "unpack it (gunzip) and " + pick};
  }
  if (StartsWith(bytes,
                 "\x7F"
                 "ELF")) {
    return {"an ELF program", "make a raw image with: objcopy -O binary IN.elf OUT.bin"};
  }
  if (StartsWith(bytes, "MZ")) {
    return {"a Windows program (PE)", pick};
  }
  if (!IsText(bytes)) {
    return {};
  }
  if (RecordLines(bytes, ':')) {
    return {"an Intel HEX file", "make a raw image with: objcopy -I ihex -O binary IN.hex OUT.bin"};
  }
  if (RecordLines(bytes, 'S')) {
    return {"a Motorola S-record file",
            "make a raw image with: objcopy -I srec -O binary IN.s19 OUT.bin"};
  }
  const std::uint8_t first = FirstNonSpace(bytes);
  if (first == '{' || first == '[') {
    return {"a JSON document", pick};
  }
  return {"plain text", pick};
}

std::string ForeignImageText(const ImageKind& kind) {
  if (kind.looks_like.empty()) {
    return {};
  }
  return "This file looks like " + kind.looks_like + ", not a raw firmware image: " + kind.advice +
         ".";
}

}  // namespace tarvel
