/*
 * Reads and operates the controls of another program's windows through window messages. Questions
 * go through Send, which gives up after a time limit, so a hung program yields an empty result
 * instead of blocking the test. Clicks, commands and keys go through Post, which returns before
 * the target has handled them; true means only that the message was queued, and callers must wait
 * for the effect. Choosing an item uses both: the selection is sent, then the notice to the dialog
 * is posted.
 */
#include "control_win32.h"

#include <commctrl.h>
#include <iterator>

#include "wait_win32.h"
#include "window_search_win32.h"

namespace tarvel::gui_test {
namespace {

// Nothing means no window, a timeout or a failed send. A control's own error, such as LB_ERR (-1),
// arrives as an ordinary value, so callers check for both.
std::optional<LRESULT> Send(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  DWORD_PTR result = 0;
  if (window == nullptr || SendMessageTimeoutW(window, message, wparam, lparam, SMTO_ABORTIFHUNG,
                                               kSendTimeoutMs, &result) == 0) {
    return std::nullopt;
  }
  return static_cast<LRESULT>(result);
}

// Reads `count` item texts with a length message and a text message (CB_ or LB_ pair).
std::vector<std::wstring> Items(HWND control, UINT count_message, UINT length_message,
                                UINT text_message) {
  std::vector<std::wstring> items;
  const auto count = Send(control, count_message, 0, 0);
  if (!count || *count < 0) {
    return items;
  }
  for (LRESULT index = 0; index < *count; ++index) {
    const auto length = Send(control, length_message, static_cast<WPARAM>(index), 0);
    if (!length || *length < 0) {
      // A failure part way keeps the texts read so far, so the list can be shorter than the
      // control's count.
      break;
    }
    // The length leaves out the terminating null, which the control also writes: "50 %" needs 5
    // characters and is cut back to 4 below.
    std::wstring text(static_cast<std::size_t>(*length) + 1, L'\0');
    const auto copied = Send(control, text_message, static_cast<WPARAM>(index),
                             reinterpret_cast<LPARAM>(text.data()));
    if (!copied || *copied < 0) {
      break;
    }
    text.resize(static_cast<std::size_t>(*copied));
    items.push_back(std::move(text));
  }
  return items;
}

bool Post(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return window != nullptr && PostMessageW(window, message, wparam, lparam) != 0;
}

LPARAM KeyLparam(UINT virtual_key, bool key_up) {
  const UINT scan_code = MapVirtualKeyW(virtual_key, MAPVK_VK_TO_VSC);
  // Bit 0 is a repeat count of 1 and the scan code starts at bit 16. Escape, scan code 1, gives
  // 0x00010001 going down and 0xC0010001 coming up.
  LPARAM lparam = 1 | static_cast<LPARAM>(scan_code) << 16;
  if (key_up) {
    lparam |= static_cast<LPARAM>(3) << 30;  // previous state down, transition up
  }
  return lparam;
}

}  // namespace

std::wstring WindowText(HWND window) {
  const auto length = Send(window, WM_GETTEXTLENGTH, 0, 0);
  if (!length || *length < 0) {
    return {};
  }
  std::wstring text(static_cast<std::size_t>(*length) + 1, L'\0');
  // WM_GETTEXT takes the buffer size with the terminating null but returns the count without it.
  const auto copied = Send(window, WM_GETTEXT, static_cast<WPARAM>(text.size()),
                           reinterpret_cast<LPARAM>(text.data()));
  // A failed read ends as an empty string, which callers can't tell from an empty control.
  text.resize(copied && *copied > 0 ? static_cast<std::size_t>(*copied) : 0);
  return text;
}

std::wstring ControlText(HWND dialog, int id) {
  return WindowText(GetDlgItem(dialog, id));
}

bool IsControlEnabled(HWND dialog, int id) {
  HWND control = GetDlgItem(dialog, id);
  return control != nullptr && IsWindowEnabled(control) != 0;
}

std::optional<LRESULT> CheckState(HWND dialog, int id) {
  return Send(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0);
}

std::vector<std::wstring> ComboItems(HWND dialog, int id) {
  return Items(GetDlgItem(dialog, id), CB_GETCOUNT, CB_GETLBTEXTLEN, CB_GETLBTEXT);
}

std::optional<LRESULT> ComboSelection(HWND dialog, int id) {
  return Send(GetDlgItem(dialog, id), CB_GETCURSEL, 0, 0);
}

std::vector<std::wstring> ListItems(HWND dialog, int id) {
  return Items(GetDlgItem(dialog, id), LB_GETCOUNT, LB_GETTEXTLEN, LB_GETTEXT);
}

std::optional<LRESULT> ListSelection(HWND dialog, int id) {
  return Send(GetDlgItem(dialog, id), LB_GETCURSEL, 0, 0);
}

std::optional<ProgressState> Progress(HWND dialog, int id) {
  HWND bar = GetDlgItem(dialog, id);
  // TRUE asks for the low limit and FALSE for the high one. The range pointer stays 0 because the
  // system does not carry such a structure across processes for this message.
  const auto low = Send(bar, PBM_GETRANGE, TRUE, 0);
  const auto high = Send(bar, PBM_GETRANGE, FALSE, 0);
  const auto position = Send(bar, PBM_GETPOS, 0, 0);
  if (!low || !high || !position) {
    return std::nullopt;
  }
  return ProgressState{static_cast<int>(*low), static_cast<int>(*high),
                       static_cast<int>(*position)};
}

bool Click(HWND dialog, int id) {
  // Posted because a sent click that opens a modal box would not return until the box closed.
  return Post(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

bool PostCommand(HWND window, int command_id) {
  // Goes to the window itself and not to a button, so the command arrives even while the button
  // with that id is disabled.
  return Post(window, WM_COMMAND, MAKEWPARAM(command_id, 0), 0);
}

bool SelectComboItem(HWND dialog, int id, int index) {
  HWND combo = GetDlgItem(dialog, id);
  const auto result = Send(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  // CB_SETCURSEL does not notify the parent, so the notice is posted by hand. An index past the
  // end returns CB_ERR and posts nothing; index -1 clears the selection, and its -1 reply matches,
  // so the notice still goes out.
  return result && *result == index &&
         Post(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

bool SelectListItem(HWND dialog, int id, int index) {
  HWND list = GetDlgItem(dialog, id);
  const auto result = Send(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
  // Index -1 clears the list too, but LB_SETCURSEL answers LB_ERR even then, so this returns false
  // and posts no notice.
  return result && *result != LB_ERR &&
         Post(dialog, WM_COMMAND, MAKEWPARAM(id, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}

bool PostSysCommand(HWND window, WPARAM command) {
  return Post(window, WM_SYSCOMMAND, command, 0);
}

bool PostClose(HWND window) {
  return Post(window, WM_CLOSE, 0, 0);
}

bool PressKey(HWND dialog, UINT virtual_key) {
  // A key goes to the window with the focus. A dialog that has only just opened may not have it
  // yet, and until it has, the focus can still name a control of a window already gone (a post to
  // it fails), so wait until the focus lies in the dialog.
  HWND focus = nullptr;
  WaitUntil([&] {
    focus = FocusWindow(dialog);
    return focus != nullptr && (focus == dialog || IsChild(dialog, focus));
  });
  // If the wait ran out, the last focus seen is still used while its window exists; otherwise the
  // dialog gets the key.
  HWND target = focus != nullptr && IsWindow(focus) ? focus : dialog;
  return Post(target, WM_KEYDOWN, virtual_key, KeyLparam(virtual_key, false)) &&
         Post(target, WM_KEYUP, virtual_key, KeyLparam(virtual_key, true));
}

bool TypeChar(HWND dialog, wchar_t character) {
  // There is no wait for the focus here, unlike in PressKey.
  HWND focus = FocusWindow(dialog);
  return Post(focus != nullptr ? focus : dialog, WM_CHAR, character, 1);
}

std::vector<ChildControl> ChildControls(HWND dialog) {
  std::vector<ChildControl> controls;
  // Walks the direct children in Z order; children of children are not visited.
  for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    ChildControl control;
    control.window = child;
    control.id = GetDlgCtrlID(child);
    wchar_t class_name[64] = {};
    if (GetClassNameW(child, class_name, static_cast<int>(std::size(class_name))) > 0) {
      control.class_name = class_name;
    }
    control.text = WindowText(child);
    control.style = WindowStyle(child);
    controls.push_back(std::move(control));
  }
  return controls;
}

DWORD WindowStyle(HWND window) {
  return static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
}

DWORD WindowExStyle(HWND window) {
  return static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE));
}

}  // namespace tarvel::gui_test
