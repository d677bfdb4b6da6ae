/*
 * Passes a heap string through a posted message, with exactly one owner at each step.
 */
#include "ui/posted_text.h"

#include <memory>
#include <utility>

namespace tarvel::ui {

bool PostText(HWND window, UINT message, WPARAM wparam, std::wstring text) {
  auto owned = std::make_unique<std::wstring>(std::move(text));
  if (!::PostMessageW(window, message, wparam, reinterpret_cast<LPARAM>(owned.get()))) {
    return false;  // owned still frees it
  }
  static_cast<void>(owned.release());  // the message owns it now
  return true;
}

std::wstring TakePostedText(LPARAM lparam) {
  // Owning the string at once frees it on return, so the same non-zero LPARAM must not be taken
  // twice.
  const std::unique_ptr<std::wstring> owned(reinterpret_cast<std::wstring*>(lparam));
  return owned != nullptr ? std::move(*owned) : std::wstring();
}

}  // namespace tarvel::ui
