// The port controls: the port list with "Research", "Open", "Close", and ending the window, which
// waits for a running firmware update: its worker uses the port and posts to the window.
#include <cwchar>
#include <string>

#include "app/tarvel_dlg.h"
#include "app/wide_text.h"
#include "device/display_text.h"
#include "link/port_discovery.h"
#include "ui/message_box.h"

namespace tarvel {

void CTarvelDlg::RefreshPortList() {
  port_list_.ResetContent();
  int ports[kMaxComPorts] = {};
  const int count = ListComPorts(ports);
  for (int index = 0; index < count; ++index) {
    port_list_.AddString(L"COM" + std::to_wstring(ports[index]));
  }
  port_list_.SetCurSel(0);
}

void CTarvelDlg::OnOpen() {
  if (update_running_) {
    return;  // "Open" would close the worker's port first
  }
  std::wstring item;
  if (!port_list_.GetLBText(port_list_.GetCurSel(), item)) {
    // No port selected (an empty list): an invalid argument, reported as the system words it.
    ui::ReportError(GetSafeHwnd(), E_INVALIDARG);
    return;
  }
  // The number after "COM", read as wcstoul reads it: 0 when no digit comes first.
  const std::wstring number = item.size() > 3 ? item.substr(3) : std::wstring();
  const unsigned long port_number = std::wcstoul(number.c_str(), nullptr, 10);
  if (port_.Open(static_cast<int>(port_number)) == 0) {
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
