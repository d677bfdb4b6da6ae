// Whether a file may be written as the repeater's firmware: the one size rule, and the files that
// are recognisably something else (a picture, an archive, a program for a computer, a hex or
// S-record file that still has to be converted, text). The repeater takes the raw image only.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "link/outcome.h"

namespace tarvel {

// Whether an image of this many bytes can be written, or why not: "is empty (a firmware image holds
// 1 byte to 16 MiB)" or "is larger than 16 MiB (...)".
Outcome<Done, std::string> CheckImageSize(std::int64_t bytes);

struct ImageKind {
  std::string looks_like;  // "a PNG picture", "an Intel HEX file"; empty: nothing recognised
  std::string advice;      // how to get a raw image from it
};

// What the bytes look like when they are recognisably not a raw firmware image.
ImageKind RecogniseImage(std::span<const std::uint8_t> bytes);

// "This file looks like an Intel HEX file, not a raw firmware image. Make a raw image with
// objcopy -I ihex -O binary IN.hex OUT.bin". Empty when nothing was recognised.
std::string ForeignImageText(const ImageKind& kind);

}  // namespace tarvel
