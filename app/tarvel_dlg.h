// The main window: the port controls, the repeater's configuration, status and firmware, the
// logo and the About item. Its handlers are spread over files by subject:
//   tarvel_dlg.cpp        construction, binding, routing table, start-up, ShowConfig, states
//   tarvel_dlg_port.cpp   port list, "Open", "Close", closing the window
//   tarvel_dlg_shell.cpp  About item, icons, minimised painting, logo
//   tarvel_dlg_config.cpp the configuration: "Set", "Default", listen modes, "Load", "Save"
//   tarvel_dlg_device.cpp "Read F/W version", "Read" (status counters), "F/W Update v1.3" and the
//                         messages of the update's worker thread (update_worker_win32.h)
#pragma once

#include <windows.h>

#include <array>

#include "device/repeater_config.h"
#include "link/serial_port.h"
#include "operations/working_record.h"
#include "timing/bit_rate_table.h"
#include "ui/controls.h"
#include "ui/dialog.h"

namespace tarvel {

class CTarvelDlg : public ui::CDialog {
 public:
  // bit_rates: the table that "Set" offers; it must outlive the window.
  explicit CTarvelDlg(const BitRateTable& bit_rates);
  ~CTarvelDlg() override;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange() override;
  // Enter and Escape: refused while an update runs (tarvel_dlg_port.cpp).
  void OnOK() override;
  void OnCancel() override;
  ui::MessageResult RouteMessage(UINT message, WPARAM wparam, LPARAM lparam) override;

 private:
  static const ui::Route<CTarvelDlg> kRoutes[];

  // Brings the six slot boxes and the two listen-mode boxes in line with record_.
  void ShowConfig();
  // Which of the port-dependent controls are usable: the port list, "Research" and "Open" while
  // the port is closed; "Close" and the device buttons while it is open.
  void EnablePortClosedState();
  void EnablePortOpenState();
  // The six buttons that use the port: "Close", "Load", "Save", "Read", "Read F/W version" and
  // "F/W Update v1.3".
  void EnablePortButtons(bool enable);
  // The port is open and no update's worker holds it: what every handler that talks to the
  // repeater checks first. (Its buttons are disabled otherwise, but a handler must not rely on it.)
  bool PortUsable() const { return port_.IsOpen() && !update_running_; }
  // Closing the window is refused while an update's worker may still use the port and post to the
  // window: true (after a beep) when it must be refused.
  bool RefuseToEnd() const;

  // Port (tarvel_dlg_port.cpp).
  void RefreshPortList();
  void OnOpen();
  void OnClosePort();
  ui::MessageResult OnCloseWindow(WPARAM wparam, LPARAM lparam);

  // Identity (tarvel_dlg_shell.cpp).
  void AddAboutItem();
  void SetIcons();
  ui::MessageResult OnSysCommand(WPARAM wparam, LPARAM lparam);
  ui::MessageResult OnPaint(WPARAM wparam, LPARAM lparam);
  ui::MessageResult OnQueryDragIcon(WPARAM wparam, LPARAM lparam);
  void OnLogoClicked();

  // Configuration (tarvel_dlg_config.cpp).
  void OnSetSlot(int control_id);
  void OnDefault();
  void OnCan0Listen();
  void OnCan1Listen();
  void OnLoad();
  void OnSave();

  // Device information and firmware update (tarvel_dlg_device.cpp).
  void OnReadVersion();
  void OnReadCounters();
  void OnUpdate();
  ui::MessageResult OnUpdateRange(WPARAM wparam, LPARAM lparam);
  ui::MessageResult OnUpdatePosition(WPARAM wparam, LPARAM lparam);
  ui::MessageResult OnUpdateStatus(WPARAM wparam, LPARAM lparam);
  ui::MessageResult OnUpdateEnded(WPARAM wparam, LPARAM lparam);

  const BitRateTable& bit_rates_;
  SerialPort port_;
  // What "Save" writes, and which slots were loaded or set.
  WorkingRecord record_;
  HICON icon_;
  // From the confirmed "F/W Update v1.3" until the worker's end message: the worker owns port_.
  bool update_running_ = false;

  ui::CComboBox port_list_;
  ui::CButton research_;
  ui::CButton open_;
  ui::CButton close_;
  ui::CButton load_;
  ui::CButton save_;
  ui::CButton read_counters_;
  ui::CButton read_version_;
  ui::CButton update_;
  std::array<ui::CEdit, kSlotCount> slot_boxes_;
  ui::CButton can0_listen_;
  ui::CButton can1_listen_;
  ui::CEdit version_;
  std::array<ui::CEdit, 6> can0_counters_;
  std::array<ui::CEdit, 6> can1_counters_;
  ui::CStatic status_;
  ui::CProgressCtrl progress_;
};

}  // namespace tarvel
