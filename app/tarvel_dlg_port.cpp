// The port controls: the port list with "Research", "Open", "Close", and closing the window.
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
  port_.Close();
  EnablePortClosedState();
}

ui::MessageResult CTarvelDlg::OnCloseWindow(WPARAM /*wparam*/, LPARAM /*lparam*/) {
  port_.Close();
  return std::nullopt;  // the default processing issues Cancel, which ends the window
}

}  // namespace tarvel
