/*
 * Shows message boxes captioned with the executable's name and puts system error codes into words.
 * ReportError takes its text from ErrorDescription, which tries the whole code, then its Win32
 * part, then plain hexadecimal, and shows it through ShowMessageBox.
 */
#include "ui/message_box.h"

#include <cstdio>
#include <iterator>
#include <memory>

namespace tarvel::ui {
namespace {

// FormatMessageW allocates its buffer with LocalAlloc here, so LocalFree must release it, not
// delete.
struct LocalFreeDeleter {
  void operator()(wchar_t* text) const { ::LocalFree(text); }
};
using LocalText = std::unique_ptr<wchar_t, LocalFreeDeleter>;

// The system's text for code, or empty when it has none.
std::wstring SystemText(DWORD code) {
  wchar_t* buffer = nullptr;
  // Inserts are ignored because system texts may hold placeholders such as %1 and no arguments are
  // passed to fill them.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  const LocalText owner(buffer);
  if (length == 0 || buffer == nullptr) {
    return {};
  }
  std::wstring text(buffer, length);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
    text.pop_back();
  }
  return text;
}

}  // namespace

std::wstring ApplicationName() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) {
      return {};
    }
    // A truncated path reports the full buffer size, so only a smaller length proves that the path
    // is complete.
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);  // truncated: try again with more room
  }
  const std::size_t slash = path.find_last_of(L"\\/");
  std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind(L'.');
  // Only the last extension goes: "a.b.exe" becomes "a.b", while a name whose only dot comes first
  // stays whole.
  if (dot != std::wstring::npos && dot > 0) {
    name.resize(dot);
  }
  return name;
}

int ShowMessageBox(HWND owner, std::wstring_view text, UINT type) {
  const std::wstring caption = ApplicationName();
  // A string_view need not end in a null character, which MessageBoxW relies on.
  const std::wstring body(text);
  return ::MessageBoxW(owner, body.c_str(), caption.c_str(), type);
}

std::wstring ErrorDescription(HRESULT code) {
  std::wstring text = SystemText(static_cast<DWORD>(code));
  // For example, 0x80070005 has the Win32 facility and is looked up again as error 5.
  if (text.empty() && HRESULT_FACILITY(code) == FACILITY_WIN32) {
    // Some systems describe only the Win32 error inside such an HRESULT.
    text = SystemText(static_cast<DWORD>(HRESULT_CODE(code)));
  }
  if (text.empty()) {
    wchar_t fallback[32];
    std::swprintf(fallback, std::size(fallback), L"Error 0x%08lX",
                  static_cast<unsigned long>(code));
    text = fallback;
  }
  return text;
}

void ReportError(HWND owner, HRESULT code) {
  ShowMessageBox(owner, ErrorDescription(code), MB_OK | MB_ICONSTOP);
}

}  // namespace tarvel::ui
