/*
 * Runs a modal dialog and ties its window to a C++ object. DoModal sends the object's address
 * through the system to DialogProc, which stores it with the window at WM_INITDIALOG and then
 * passes messages to HandleMessage inside an exception guard. HandleMessage asks the class's
 * routing table first, then applies the OK and Cancel defaults, then offers menu commands to the
 * application object. An exception from a handler ends in Fail, which shuts off further handling
 * and closes the dialog with -1.
 */
#include "ui/dialog.h"

#include <string>

#include "ui/dialog_answer.h"
#include "ui/message_box.h"
#include "ui/win_app.h"

namespace tarvel::ui {
namespace {

HINSTANCE ResourceModule() {
  const CWinAppEx* app = CWinAppEx::Current();
  return app != nullptr ? app->Instance() : ::GetModuleHandleW(nullptr);
}

}  // namespace

CDialog::CDialog(int template_id, HWND parent) : template_id_(template_id), parent_(parent) {}

CDialog::~CDialog() = default;

INT_PTR CDialog::DoModal() {
  HWND owner = parent_;
  if (owner == nullptr) {
    const CWinAppEx* app = CWinAppEx::Current();
    const CDialog* main_window = app != nullptr ? app->main_window() : nullptr;
    // The main dialog can't own itself: its window does not exist yet at this point, so it runs
    // without an owner.
    if (main_window != nullptr && main_window != this) {
      owner = main_window->GetSafeHwnd();
    }
  }
  return ::DialogBoxParamW(ResourceModule(), MAKEINTRESOURCEW(template_id_), owner, DialogProc,
                           reinterpret_cast<LPARAM>(this));
}

void CDialog::EndDialog(INT_PTR result) {
  // Before WM_INITDIALOG and after WM_NCDESTROY there is no window, and the call does nothing.
  if (hwnd_ != nullptr) {
    ::EndDialog(hwnd_, result);
  }
}

bool CDialog::OnInitDialog() {
  DoDataExchange();
  return true;
}

void CDialog::OnOK() {
  EndDialog(IDOK);
}

void CDialog::OnCancel() {
  EndDialog(IDCANCEL);
}

MessageResult CDialog::RouteMessage(UINT /*message*/, WPARAM /*wparam*/, LPARAM /*lparam*/) {
  return std::nullopt;
}

int CDialog::ShowMessage(std::wstring_view text, UINT type) const {
  return ShowMessageBox(hwnd_, text, type);
}

void CDialog::CenterWindow() const {
  RECT window{};
  if (!::GetWindowRect(hwnd_, &window)) {
    return;
  }
  RECT area{};
  HWND owner = ::GetWindow(hwnd_, GW_OWNER);
  // A hidden or minimised owner gives no useful place on the screen, so the monitor's work area is
  // used instead.
  if (owner != nullptr && ::IsWindowVisible(owner) && !::IsIconic(owner)) {
    if (!::GetWindowRect(owner, &area)) {
      return;
    }
  } else {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!::GetMonitorInfoW(::MonitorFromWindow(hwnd_, MONITOR_DEFAULTTOPRIMARY), &monitor)) {
      return;
    }
    area = monitor.rcWork;
  }
  const int width = window.right - window.left;
  const int height = window.bottom - window.top;
  // An area from 100 to 900 and a window 300 wide give 100 + (800 - 300) / 2 = 350.
  const int left = area.left + (area.right - area.left - width) / 2;
  const int top = area.top + (area.bottom - area.top - height) / 2;
  ::SetWindowPos(hwnd_, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK CDialog::DialogProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  CDialog* dialog = nullptr;
  if (message == WM_INITDIALOG) {
    dialog = reinterpret_cast<CDialog*>(lparam);
    // Must be set before OnInitDialog runs, because Bind looks up the controls through this
    // handle.
    dialog->hwnd_ = hwnd;
    ::SetWindowLongPtrW(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(dialog));
  } else {
    dialog = reinterpret_cast<CDialog*>(::GetWindowLongPtrW(hwnd, DWLP_USER));
  }
  // Messages that come before WM_INITDIALOG (WM_SETFONT, ...) get the default processing.
  if (dialog == nullptr) {
    return FALSE;
  }
  // After a failure the dialog is ending: what still comes gets the default processing.
  const INT_PTR result =
      dialog->failed_ ? FALSE
                      : CallGuarded([&] { return dialog->HandleMessage(message, wparam, lparam); },
                                    [&](std::string_view what) { dialog->Fail(what); });
  // This is the last message a window receives; cutting both links makes GetSafeHwnd null again.
  if (message == WM_NCDESTROY) {
    ::SetWindowLongPtrW(hwnd, DWLP_USER, 0);
    dialog->hwnd_ = nullptr;
  }
  return result;
}

INT_PTR CDialog::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    const bool default_focus = OnInitDialog();
    CenterWindow();
    return default_focus ? TRUE : FALSE;
  }
  MessageResult result = RouteMessage(message, wparam, lparam);
  // A routing table entry for IDOK or IDCANCEL that returns a result replaces the default, since
  // only unanswered commands get here.
  if (!result && message == WM_COMMAND) {
    switch (LOWORD(wparam)) {
      case IDOK:
        OnOK();
        return TRUE;
      case IDCANCEL:
        OnCancel();
        return TRUE;
      default:
        // Menu and accelerator commands no window handled go to the application.
        if (lparam == 0 && CWinAppEx::Current() != nullptr) {
          result = CWinAppEx::Current()->RouteMessage(message, wparam, lparam);
        }
        break;
    }
  }
  const DialogAnswer answer = AnswerFor(message, result);
  if (answer.msg_result) {
    ::SetWindowLongPtrW(hwnd_, DWLP_MSGRESULT, *answer.msg_result);
  }
  return answer.returned;
}

void CDialog::Fail(std::string_view what) {
  // Set before the message box opens: the box runs its own message loop, and messages arriving
  // meanwhile must not enter the handlers again.
  failed_ = true;
  OnHandlerFailure(what);
  EndDialog(-1);
}

void CDialog::OnHandlerFailure(std::string_view what) {
  std::wstring text = L"The window met an error it cannot go on from and closes: ";
  for (const char c : what) {
    // The text's encoding is not known, so only ASCII is kept; a two-byte UTF-8 letter shows as
    // two question marks.
    text += static_cast<unsigned char>(c) < 0x80 ? static_cast<wchar_t>(c) : L'?';
  }
  ShowMessage(text, MB_OK | MB_ICONSTOP);
}

}  // namespace tarvel::ui
