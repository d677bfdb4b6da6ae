/*
 * Reads the computer name as UTF-16 and returns it as UTF-8; a failed read or conversion gives an
 * empty string.
 */
#include <windows.h>

#include "cli/record_options.h"

namespace tarvel::cli {

std::string HostName() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
  if (::GetComputerNameW(name, &length) == 0) {
    return {};
  }
  // This call only measures. On success length leaves out the terminator, so bytes does too and
  // the string gets exactly the text.
  const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, name, static_cast<int>(length), nullptr, 0,
                                          nullptr, nullptr);
  std::string text(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
  if (bytes > 0) {
    ::WideCharToMultiByte(CP_UTF8, 0, name, static_cast<int>(length), text.data(), bytes, nullptr,
                          nullptr);
  }
  return text;
}

}  // namespace tarvel::cli
