// What the window reads from the repeater and what it writes into it: "Read F/W version", "Read"
// (the twelve status counters) and "F/W Update v1.3" with the messages of its worker thread.
#include <cstddef>

#include "app/tarvel_dlg.h"
#include "app/update_worker_win32.h"
#include "app/wide_text.h"
#include "app/window_text.h"
#include "device/commands.h"
#include "device/firmware_image.h"
#include "device/status_counters.h"
#include "operations/outcome_words.h"
#include "ui/message_box.h"
#include "ui/posted_text.h"

namespace tarvel {

void CTarvelDlg::OnReadVersion() {
  if (!PortUsable()) {
    return;
  }
  const Outcome<FirmwareVersion> version = ReadFirmwareVersion(port_);
  if (!version) {
    ShowMessage(WideFromAscii(kCommunicationFailureText));
    // Emptied only after the box: an old version never stands beside a failed read.
    version_.SetText(std::wstring());
    return;
  }
  version_.SetText(WideFromAscii(VersionText(version->major, version->minor)));
}

void CTarvelDlg::OnReadCounters() {
  if (!PortUsable()) {
    return;
  }
  const Outcome<StatusCounters> read = ReadStatusCounters(port_);
  if (!read) {
    ShowMessage(WideFromAscii(kCommunicationFailureText));
  }
  const StatusCounters counters = read ? *read : StatusCounters{};
  for (std::size_t k = 0; k < counters.can0.size(); ++k) {
    can0_counters_[k].SetText(read ? WideFromAscii(CounterText(counters.can0[k])) : std::wstring());
  }
  for (std::size_t k = 0; k < counters.can1.size(); ++k) {
    can1_counters_[k].SetText(read ? WideFromAscii(CounterText(counters.can1[k])) : std::wstring());
  }
}

void CTarvelDlg::OnUpdate() {
  if (!PortUsable()) {
    return;
  }
  if (ShowMessage(WideFromAscii(kConfirmUpdateText), MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK) {
    return;
  }
  // From here until the worker's end message the port belongs to the worker: the window's
  // thread keeps off it, and the window does not end.
  EnablePortButtons(false);
  update_running_ = true;
  if (!StartFirmwareUpdater(GetSafeHwnd(), port_, FirmwareImage())) {
    const DWORD error = ::GetLastError();
    update_running_ = false;
    EnablePortButtons(true);
    ui::ReportError(GetSafeHwnd(),
                    HRESULT_FROM_WIN32(error != 0 ? error : ERROR_NOT_ENOUGH_MEMORY));
  }
}

ui::MessageResult CTarvelDlg::OnUpdateRange(WPARAM wparam, LPARAM /*lparam*/) {
  progress_.SetRange32(0, static_cast<int>(wparam));
  return LRESULT{0};
}

ui::MessageResult CTarvelDlg::OnUpdatePosition(WPARAM wparam, LPARAM /*lparam*/) {
  progress_.SetPos(static_cast<int>(wparam));
  return LRESULT{0};
}

ui::MessageResult CTarvelDlg::OnUpdateStatus(WPARAM /*wparam*/, LPARAM lparam) {
  status_.SetText(ui::TakePostedText(lparam));
  return LRESULT{0};
}

ui::MessageResult CTarvelDlg::OnUpdateEnded(WPARAM /*wparam*/, LPARAM /*lparam*/) {
  update_running_ = false;
  EnablePortButtons(true);
  return LRESULT{0};
}

}  // namespace tarvel
