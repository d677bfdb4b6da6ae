// The window shows the texts of the portable core, which are plain ASCII.
#pragma once

#include <string>
#include <string_view>

namespace tarvel {

inline std::wstring WideFromAscii(std::string_view text) {
  std::wstring wide;
  wide.reserve(text.size());
  for (const char c : text) {
    wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  }
  return wide;
}

}  // namespace tarvel
