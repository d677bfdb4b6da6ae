// Finding the windows of a process under test: its dialogs by caption, its message boxes, the
// window that holds the keyboard focus.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "wait_win32.h"

namespace tarvel::gui_test {

// The window class of dialogs and message boxes.
inline constexpr wchar_t kDialogClass[] = L"#32770";
// The id of a message box's text control.
inline constexpr int kMessageBoxTextId = 0xFFFF;

// Visible top-level windows of process `process_id` of the class `class_name`, topmost first.
std::vector<HWND> VisibleTopLevelWindows(DWORD process_id, const wchar_t* class_name);

// A visible dialog of the process whose caption is exactly `caption`, or nullptr.
HWND FindDialog(DWORD process_id, const std::wstring& caption);
HWND WaitForDialog(DWORD process_id, const std::wstring& caption,
                   Milliseconds timeout = kDefaultWait);

struct MessageBoxView {
  HWND window = nullptr;
  std::wstring caption;
  std::wstring text;
};

// A visible message box of the process (a dialog with a text control 0xFFFF), or nothing.
std::optional<MessageBoxView> FindMessageBox(DWORD process_id);
std::optional<MessageBoxView> WaitForMessageBox(DWORD process_id,
                                                Milliseconds timeout = kDefaultWait);

// Every visible dialog of the process other than `main_window`: message boxes and modal dialogs.
std::vector<HWND> OtherDialogs(DWORD process_id, HWND main_window);

// The window of the process's GUI thread that has the keyboard focus, or nullptr.
HWND FocusWindow(HWND any_window_of_thread);

}  // namespace tarvel::gui_test
