// snprintf into a std::string, for the tables and texts of the front ends (portable,
// header-only).
#pragma once

#include <array>
#include <cstdio>
#include <string>

namespace tarvel {

// A text longer than 255 characters is cut there.
template <typename... Values>
std::string Printf(const char* format, Values... values) {
  std::array<char, 256> buffer{};
  std::snprintf(buffer.data(), buffer.size(), format, values...);
  return buffer.data();
}

}  // namespace tarvel
