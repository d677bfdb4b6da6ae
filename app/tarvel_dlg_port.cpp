// The port controls: the port list with "Research", "Open", "Close", and ending the window, which
// waits for a running firmware update: its worker uses the port and posts to the window.
#include <string>

#include "app/tarvel_dlg.h"
#include "app/wide_text.h"
#include "operations/outcome_words.h"
#include "ports/port_discovery.h"
#include "ui/message_box.h"

namespace tarvel {

void CTarvelDlg::RefreshPortList() {
  port_list_.ResetContent();
  // Each item keeps its port number, so that "Open" need not read it back out of the text.
  for (const int number : ComPortNumbers(ListSerialPorts())) {
    const int index = port_list_.AddString(L"COM" + std::to_wstring(number));
    if (index >= 0) {
      port_list_.SetItemData(index, number);
    }
  }
  port_list_.SetCurSel(0);
}

void CTarvelDlg::OnOpen() {
  if (update_running_) {
    return;  // "Open" would close the worker's port first
  }
  const LRESULT port_number = port_list_.GetItemData(port_list_.GetCurSel());
  if (port_number == CB_ERR) {
    // No port selected (an empty list): an invalid argument, reported as the system words it.
    ui::ReportError(GetSafeHwnd(), E_INVALIDARG);
    return;
  }
  if (!port_.Open(static_cast<int>(port_number))) {
    ShowMessage(WideFromAscii(kPortOpenFailureText));
    return;
  }
  EnablePortOpenState();
}

void CTarvelDlg::OnClosePort() {
  if (update_running_) {
    return;
  }
  port_.Close();
  EnablePortClosedState();
}

bool CTarvelDlg::RefuseToEnd() const {
  if (!update_running_) {
    return false;
  }
  // The beep is all the operator gets; without a sound device there is nothing else to do.
  static_cast<void>(::MessageBeep(MB_OK));
  return true;
}

ui::MessageResult CTarvelDlg::OnCloseWindow(WPARAM /*wparam*/, LPARAM /*lparam*/) {
  if (RefuseToEnd()) {
    return LRESULT{0};  // handled: no Cancel follows
  }
  port_.Close();
  return std::nullopt;  // the default processing issues Cancel, which ends the window
}

void CTarvelDlg::OnOK() {
  if (!RefuseToEnd()) {
    CDialog::OnOK();
  }
}

void CTarvelDlg::OnCancel() {
  if (!RefuseToEnd()) {
    CDialog::OnCancel();
  }
}

}  // namespace tarvel
