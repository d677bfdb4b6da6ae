// Byte-string helpers for the link tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace tarvel::testing {

using Bytes = std::vector<std::uint8_t>;

// Copies the view's characters and adds no terminator, so "10" becomes 0x31 0x30.
inline Bytes Text(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

// Byte strings rather than single bytes, so they can stand beside Text in a Concat list.
inline const Bytes kStxByte{0x02};
inline const Bytes kEtxByte{0x03};

}  // namespace tarvel::testing
