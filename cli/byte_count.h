// "1 byte", "13597 bytes": every count of bytes tarvelctl prints.
#pragma once

#include <cstdint>
#include <string>

namespace tarvel::cli {

inline std::string ByteCount(std::int64_t bytes) {
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

}  // namespace tarvel::cli
