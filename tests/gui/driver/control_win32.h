// Reading and driving the controls of another process's dialog by control id. Reads are sent with
// a timeout (so a hung program fails the test instead of hanging the driver); actions are posted,
// so that a handler which opens a modal box does not block the driver.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace tarvel::gui_test {

// How long a read may wait for the other process's window thread.
inline constexpr UINT kSendTimeoutMs = 5000;

// The window text (WM_GETTEXT); empty when the window is gone or does not answer.
std::wstring WindowText(HWND window);
std::wstring ControlText(HWND dialog, int id);

bool IsControlEnabled(HWND dialog, int id);
// BM_GETCHECK: BST_UNCHECKED, BST_CHECKED or BST_INDETERMINATE.
std::optional<LRESULT> CheckState(HWND dialog, int id);

// The items of a drop-down list (combo box) and its selected index (-1 for none).
std::vector<std::wstring> ComboItems(HWND dialog, int id);
std::optional<LRESULT> ComboSelection(HWND dialog, int id);
// The items of a list box and its selected index (-1 for none).
std::vector<std::wstring> ListItems(HWND dialog, int id);
std::optional<LRESULT> ListSelection(HWND dialog, int id);

struct ProgressState {
  int low = 0;
  int high = 0;
  int position = 0;
};
std::optional<ProgressState> Progress(HWND dialog, int id);

// A click on a push button or check box, as the user makes it (BM_CLICK), posted.
bool Click(HWND dialog, int id);
// A command as a menu or accelerator gives it (WM_COMMAND, notification 0, no control), posted.
bool PostCommand(HWND window, int command_id);
// Selects item `index` of a combo box or list box and posts the selection notice that a user's
// choice sends, so that the dialog's handler runs.
bool SelectComboItem(HWND dialog, int id, int index);
bool SelectListItem(HWND dialog, int id, int index);
bool PostSysCommand(HWND window, WPARAM command);
bool PostClose(HWND window);
// A key press (down and up) delivered to the window that has the focus in `dialog`'s thread, so
// that the dialog's own keyboard handling (Escape, Enter, Tab) sees it as it sees a user's key.
bool PressKey(HWND dialog, UINT virtual_key);
// A character (WM_CHAR) to the focus window, for menu mnemonics and typing.
bool TypeChar(HWND dialog, wchar_t character);

// One child control of a dialog as the dialog holds it.
struct ChildControl {
  HWND window = nullptr;
  int id = 0;
  std::wstring class_name;
  std::wstring text;
  DWORD style = 0;
};
// The direct child controls of `dialog`, in z-order (the template order).
std::vector<ChildControl> ChildControls(HWND dialog);

// The style bits (GWL_STYLE, GWL_EXSTYLE) of a window.
DWORD WindowStyle(HWND window);
DWORD WindowExStyle(HWND window);

}  // namespace tarvel::gui_test
