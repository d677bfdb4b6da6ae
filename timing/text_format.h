// Small text helpers that every layer above shows numbers with.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

namespace tarvel {

// snprintf into a std::string; a text longer than 255 characters is cut there.
template <typename... Values>
std::string Printf(const char* format, Values... values) {
  std::array<char, 256> buffer{};
  std::snprintf(buffer.data(), buffer.size(), format, values...);
  return buffer.data();
}

// "250 Kbps": a bit rate as the window's lists and boxes show it.
inline std::string KbpsText(std::int32_t kbps) {
  return std::to_string(kbps) + " Kbps";
}

}  // namespace tarvel
