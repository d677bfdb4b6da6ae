// "1 byte", "13,597 bytes": every count of bytes tarvelctl prints.
#pragma once

#include <cstdint>
#include <string>

#include "operations/fault_text.h"

namespace tarvel::cli {

inline std::string ByteCount(std::int64_t bytes) {
  return GroupedNumber(bytes) + (bytes == 1 ? " byte" : " bytes");
}

}  // namespace tarvel::cli
