/*
 * Turns Win32 error codes into text: the system's message, trimmed at the end, optionally followed
 * by the code as eight hex digits.
 */
#include "win32_error_win32.h"

#include <cwchar>
#include <iterator>

namespace tarvel::gui_test {

std::wstring SystemMessage(DWORD code) {
  wchar_t buffer[512] = {};
  // No insert arguments are passed, so placeholders must stay unexpanded. On failure the length is
  // 0 and the text comes out empty.
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                     buffer, static_cast<DWORD>(std::size(buffer)), nullptr);
  std::wstring text(buffer, length);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
    text.pop_back();
  }
  return text;
}

std::wstring DescribeError(DWORD code) {
  wchar_t hex[16] = {};
  std::swprintf(hex, std::size(hex), L"0x%08lX", static_cast<unsigned long>(code));
  return SystemMessage(code) + L" (" + hex + L")";
}

std::wstring DescribeLastError() {
  return DescribeError(GetLastError());
}

}  // namespace tarvel::gui_test
