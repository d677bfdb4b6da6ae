// Numbers as every front end prints them: grouped in thousands, and counts of bytes.
#pragma once

#include <cstdint>
#include <string>

namespace tarvel {

// 13597 as "13,597".
std::string GroupedNumber(std::int64_t value);

// "1 byte", "13,597 bytes": every count of bytes the tool prints.
inline std::string ByteCount(std::int64_t bytes) {
  return GroupedNumber(bytes) + (bytes == 1 ? " byte" : " bytes");
}

}  // namespace tarvel
