/*
 * Finds a process's windows by enumerating the top-level ones and filtering on owner, visibility
 * and class. The dialog and message box searches all build on VisibleTopLevelWindows and take the
 * first match. The waiting variants repeat a search until it succeeds or the timeout passes, so
 * each poll sees the current windows.
 */
#include "window_search_win32.h"

#include "control_win32.h"

namespace tarvel::gui_test {
namespace {

struct SearchState {
  DWORD process_id;
  const wchar_t* class_name;
  std::vector<HWND> found;
};

// Returns TRUE for rejected windows too, since FALSE would end the enumeration and lose the
// windows behind this one.
BOOL CALLBACK CollectWindow(HWND window, LPARAM state_address) {
  auto& state = *reinterpret_cast<SearchState*>(state_address);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != state.process_id || !IsWindowVisible(window)) {
    return TRUE;
  }
  wchar_t class_name[64] = {};
  if (GetClassNameW(window, class_name, static_cast<int>(std::size(class_name))) == 0 ||
      std::wstring(class_name) != state.class_name) {
    return TRUE;
  }
  state.found.push_back(window);
  return TRUE;
}

}  // namespace

std::vector<HWND> VisibleTopLevelWindows(DWORD process_id, const wchar_t* class_name) {
  // The state lives on this stack frame; that is enough because EnumWindows runs the callback
  // before it returns.
  SearchState state{process_id, class_name, {}};
  // EnumWindows fails only when the callback stops it, which ours never does.
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&state));
  return state.found;
}

HWND FindDialog(DWORD process_id, const std::wstring& caption) {
  for (HWND window : VisibleTopLevelWindows(process_id, kDialogClass)) {
    if (WindowText(window) == caption) {
      return window;
    }
  }
  return nullptr;
}

HWND WaitForDialog(DWORD process_id, const std::wstring& caption, Milliseconds timeout) {
  HWND found = nullptr;
  // Each poll overwrites found, so after a timeout it holds the last failed search's nullptr and
  // the wait's own result can be ignored.
  WaitUntil([&] { return (found = FindDialog(process_id, caption)) != nullptr; }, timeout);
  return found;
}

std::optional<MessageBoxView> FindMessageBox(DWORD process_id) {
  for (HWND window : VisibleTopLevelWindows(process_id, kDialogClass)) {
    // The text control's id tells a message box from other dialogs of the same class; a dialog
    // without it is passed over.
    HWND text = GetDlgItem(window, kMessageBoxTextId);
    if (text != nullptr) {
      return MessageBoxView{window, WindowText(window), WindowText(text)};
    }
  }
  return std::nullopt;
}

std::optional<MessageBoxView> WaitForMessageBox(DWORD process_id, Milliseconds timeout) {
  std::optional<MessageBoxView> found;
  WaitUntil([&] { return (found = FindMessageBox(process_id)).has_value(); }, timeout);
  return found;
}

std::vector<HWND> OtherDialogs(DWORD process_id, HWND main_window) {
  std::vector<HWND> others;
  for (HWND window : VisibleTopLevelWindows(process_id, kDialogClass)) {
    if (window != main_window) {
      others.push_back(window);
    }
  }
  return others;
}

HWND FocusWindow(HWND any_window_of_thread) {
  GUITHREADINFO info{};
  // GetGUIThreadInfo fails unless cbSize is set beforehand. Even on success the focus may be
  // nullptr, when no window of that thread has it.
  info.cbSize = sizeof info;
  const DWORD thread = GetWindowThreadProcessId(any_window_of_thread, nullptr);
  if (thread == 0 || !GetGUIThreadInfo(thread, &info)) {
    return nullptr;
  }
  return info.hwndFocus;
}

}  // namespace tarvel::gui_test
