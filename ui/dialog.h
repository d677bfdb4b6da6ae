// CDialog: a modal dialog on a dialog template of the program's resources.
//
// One static dialog procedure serves every dialog: it keeps the object's address with the window
// and hands each message to the object's routing table (RouteMessage, see message_map.h), then to
// the default operations below. A dialog object is built for one showing.
#pragma once

#include <windows.h>

#include <string_view>

#include "ui/controls.h"
#include "ui/message_map.h"

namespace tarvel::ui {

class CDialog {
 public:
  // template_id: the dialog resource. parent: the owner while it runs; with none, the
  // application's main window (if it is another dialog) owns it, as for an About box.
  explicit CDialog(int template_id, HWND parent = nullptr);
  virtual ~CDialog();
  CDialog(const CDialog&) = delete;
  CDialog& operator=(const CDialog&) = delete;

  // Shows the dialog and runs it until EndDialog. Returns the value given to EndDialog (IDOK,
  // IDCANCEL, ...), or -1 when the dialog could not be created or a handler threw.
  INT_PTR DoModal();
  // Ends the modal run with result once the current message has been handled.
  void EndDialog(INT_PTR result);
  // The dialog window while it runs, else null.
  HWND GetSafeHwnd() const { return hwnd_; }

 protected:
  // WM_INITDIALOG: binds the member controls (DoDataExchange). Return true to let the system put
  // the focus on the first control with a tab stop. The window is centred afterwards.
  virtual bool OnInitDialog();
  // Binds member controls to the template's controls by id (see Bind). Carries no values.
  virtual void DoDataExchange() {}
  // The OK command (id 1: the OK button, or Enter outside a push button): ends with IDOK.
  virtual void OnOK();
  // The Cancel command (id 2: Escape, the Cancel button, or WM_CLOSE's default): ends with
  // IDCANCEL.
  virtual void OnCancel();
  // The class's routing table. Derived classes return Dispatch(*this, kRoutes, ...).
  virtual MessageResult RouteMessage(UINT message, WPARAM wparam, LPARAM lparam);

  // Attaches a control wrapper to the template's control with this id.
  void Bind(int control_id, CWnd& control) const {
    control.Attach(::GetDlgItem(hwnd_, control_id));
  }

  // A message box owned by this dialog, with the application's name as caption. The default
  // type is an OK button and the warning icon.
  int ShowMessage(std::wstring_view text, UINT type = MB_OK | MB_ICONEXCLAMATION) const;

  // Centres the window over its owner, or on the work area of its monitor when it has none.
  void CenterWindow() const;

  // A handler let a C++ exception out (what: its text). The default shows it in a message box with
  // the stop icon; the dialog then ends with -1.
  virtual void OnHandlerFailure(std::string_view what);

 private:
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  INT_PTR HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);
  void Fail(std::string_view what);

  int template_id_;
  HWND parent_;
  HWND hwnd_ = nullptr;
  bool failed_ = false;  // a handler threw: the dialog is ending
};

}  // namespace tarvel::ui
