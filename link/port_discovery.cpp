/*
 * Reads port numbers out of wide-character texts and packs those found into the caller's array,
 * skipping texts that name no port.
 */
#include "link/port_discovery.h"

#include <limits>

namespace tarvel {
namespace {

// The characters that wcstoul skips in the C locale.
bool IsSpace(wchar_t c) {
  return c == L' ' || c == L'\t' || c == L'\n' || c == L'\v' || c == L'\f' || c == L'\r';
}

}  // namespace

std::optional<int> ComPortNumberFromText(std::wstring_view data) {
  if (data.find(L"COM") == std::wstring_view::npos) {
    return std::nullopt;
  }
  // Finding "COM" proves there are at least three characters, so substr cannot throw.
  std::wstring_view rest = data.substr(3);
  std::size_t i = 0;
  while (i < rest.size() && IsSpace(rest[i])) {
    ++i;
  }
  constexpr long long kMax = std::numeric_limits<int>::max();
  long long number = 0;
  for (; i < rest.size() && rest[i] >= L'0' && rest[i] <= L'9'; ++i) {
    number = number * 10 + (rest[i] - L'0');
    // Clamping after each digit keeps the next multiplication by ten within long long, however
    // many digits follow.
    if (number > kMax) {
      number = kMax;
    }
  }
  return static_cast<int>(number);
}

int CollectComPortNumbers(std::span<const std::wstring> data_texts, int* ports) {
  if (ports == nullptr) {
    return -1;
  }
  int count = 0;
  for (const std::wstring& text : data_texts) {
    // Tested before storing, so no write goes past the last of the kMaxComPorts entries.
    if (count == kMaxComPorts) {
      break;
    }
    if (const std::optional<int> number = ComPortNumberFromText(text)) {
      ports[count++] = *number;
    }
  }
  return count;
}

}  // namespace tarvel
