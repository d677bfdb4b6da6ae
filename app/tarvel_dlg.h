// The main window: the port controls, the repeater's configuration, status and firmware, the
// logo and the About item. Its handlers are spread over files by subject:
//   tarvel_dlg.cpp        construction, binding, routing table, start-up, ShowConfig, states
//   tarvel_dlg_port.cpp   port list, "Open", "Close", closing the window
//   tarvel_dlg_shell.cpp  About item, icons, minimised painting, logo
//   tarvel_dlg_config.cpp the configuration: "Set", "Default", listen modes, "Load", "Save"
#pragma once

#include <windows.h>

#include <array>

#include "device/repeater_config.h"
#include "link/serial_port.h"
#include "ui/controls.h"
#include "ui/dialog.h"

namespace tarvel {

class CTarvelDlg : public ui::CDialog {
 public:
  CTarvelDlg();
  ~CTarvelDlg() override;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange() override;
  ui::MessageResult RouteMessage(UINT message, WPARAM wparam, LPARAM lparam) override;

 private:
  static const ui::Route<CTarvelDlg> kRoutes[];

  // Brings the six slot boxes and the two listen-mode boxes in line with config_.
  void ShowConfig();
  // Which of the port-dependent controls are usable: the port list, "Research" and "Open" while
  // the port is closed; "Close" and the device buttons while it is open.
  void EnablePortClosedState();
  void EnablePortOpenState();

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

  SerialPort port_;
  RepeaterConfig config_;
  HICON icon_;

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
