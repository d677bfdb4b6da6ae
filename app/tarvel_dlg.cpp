/*
 * Ties control ids to members and messages to handlers, then sets the window's starting state. A
 * message goes through RouteMessage to a handler, which changes record_ or port_ and then calls
 * ShowConfig or one of the Enable functions to bring the controls in line. Controls are reached
 * through members bound in DoDataExchange, so that has to run before the rest of OnInitDialog.
 */
#include "app/tarvel_dlg.h"

#include <string>

#include "app/update_worker_win32.h"
#include "app/wide_text.h"
#include "operations/outcome_words.h"
#include "res/resource.h"
#include "ui/win_app.h"

namespace tarvel {
namespace {

// Indexed by slot number, so slot 2 is IDC_SLOT_3. A table is needed because the ids have gaps:
// 1002, 1006, 1008 and so on.
constexpr std::array<int, kSlotCount> kSlotBoxIds = {IDC_SLOT_1, IDC_SLOT_2, IDC_SLOT_3,
                                                     IDC_SLOT_4, IDC_SLOT_5, IDC_SLOT_6};
// The order is that of the counters in StatusCounters: OnReadCounters writes counter k into box k,
// so swapping two ids here would show values under the wrong labels.
constexpr std::array<int, 6> kCan0CounterIds = {
    IDC_CAN0_TX_COUNT,      IDC_CAN0_RX_COUNT,         IDC_CAN0_ERROR_COUNT,
    IDC_CAN0_BUS_OFF_COUNT, IDC_CAN0_TX_WARNING_COUNT, IDC_CAN0_RX_WARNING_COUNT};
constexpr std::array<int, 6> kCan1CounterIds = {
    IDC_CAN1_TX_COUNT,      IDC_CAN1_RX_COUNT,         IDC_CAN1_ERROR_COUNT,
    IDC_CAN1_BUS_OFF_COUNT, IDC_CAN1_TX_WARNING_COUNT, IDC_CAN1_RX_WARNING_COUNT};

// Runs from the constructor, before the window exists; without an application object it falls back
// to the module of the running program. The handle is shared, so it must not be passed to
// DestroyIcon.
HICON LoadMainIcon() {
  const ui::CWinAppEx* app = ui::CWinAppEx::Current();
  HINSTANCE module = app != nullptr ? app->Instance() : ::GetModuleHandleW(nullptr);
  // A shared resource icon at the system's large-icon size: the system frees it.
  return ::LoadIconW(module, MAKEINTRESOURCEW(IDR_MAINFRAME));
}

}  // namespace

// Everything the window handles itself; the rest gets the dialog's default processing. The port
// list has no entry: choosing another port does nothing until "Open".
const ui::Route<CTarvelDlg> CTarvelDlg::kRoutes[] = {
    ui::OnMessage(WM_SYSCOMMAND, &CTarvelDlg::OnSysCommand),
    ui::OnMessage(WM_PAINT, &CTarvelDlg::OnPaint),
    ui::OnMessage(WM_QUERYDRAGICON, &CTarvelDlg::OnQueryDragIcon),
    ui::OnClicked(IDC_RESEARCH, &CTarvelDlg::RefreshPortList),
    ui::OnClicked(IDC_OPEN, &CTarvelDlg::OnOpen),
    ui::OnClicked(IDC_CLOSE, &CTarvelDlg::OnClosePort),
    ui::OnNotify(IDC_LOGO, STN_CLICKED, &CTarvelDlg::OnLogoClicked),
    ui::OnClickedId(IDC_SET_1, &CTarvelDlg::OnSetSlot),
    ui::OnClickedId(IDC_SET_2, &CTarvelDlg::OnSetSlot),
    ui::OnClickedId(IDC_SET_3, &CTarvelDlg::OnSetSlot),
    ui::OnClickedId(IDC_SET_4, &CTarvelDlg::OnSetSlot),
    ui::OnClickedId(IDC_SET_5, &CTarvelDlg::OnSetSlot),
    ui::OnClickedId(IDC_SET_6, &CTarvelDlg::OnSetSlot),
    ui::OnClicked(IDC_LOAD, &CTarvelDlg::OnLoad),
    ui::OnClicked(IDC_SAVE, &CTarvelDlg::OnSave),
    ui::OnClicked(IDC_DEFAULT, &CTarvelDlg::OnDefault),
    ui::OnClicked(IDC_CAN0_LISTEN, &CTarvelDlg::OnCan0Listen),
    ui::OnClicked(IDC_CAN1_LISTEN, &CTarvelDlg::OnCan1Listen),
    ui::OnClicked(IDC_READ_VERSION, &CTarvelDlg::OnReadVersion),
    ui::OnClicked(IDC_READ_COUNTERS, &CTarvelDlg::OnReadCounters),
    ui::OnClicked(IDC_UPDATE, &CTarvelDlg::OnUpdate),
    ui::OnMessage(kUpdateRangeMessage, &CTarvelDlg::OnUpdateRange),
    ui::OnMessage(kUpdatePositionMessage, &CTarvelDlg::OnUpdatePosition),
    ui::OnMessage(kUpdateStatusMessage, &CTarvelDlg::OnUpdateStatus),
    ui::OnMessage(kUpdateEndedMessage, &CTarvelDlg::OnUpdateEnded),
    ui::OnMessage(WM_CLOSE, &CTarvelDlg::OnCloseWindow),
};

CTarvelDlg::CTarvelDlg(const BitRateTable& bit_rates)
    : CDialog(IDD_TARVEL_DIALOG), bit_rates_(bit_rates), icon_(LoadMainIcon()) {}

CTarvelDlg::~CTarvelDlg() = default;

ui::MessageResult CTarvelDlg::RouteMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  return ui::Dispatch(*this, kRoutes, message, wparam, lparam);
}

void CTarvelDlg::DoDataExchange() {
  Bind(IDC_PORT_LIST, port_list_);
  Bind(IDC_RESEARCH, research_);
  Bind(IDC_OPEN, open_);
  Bind(IDC_CLOSE, close_);
  Bind(IDC_LOAD, load_);
  Bind(IDC_SAVE, save_);
  Bind(IDC_READ_COUNTERS, read_counters_);
  Bind(IDC_READ_VERSION, read_version_);
  Bind(IDC_UPDATE, update_);
  // Box and id are paired by position: slot_boxes_[0] gets IDC_SLOT_1, the box that ShowConfig
  // fills from slots[0].
  for (std::size_t slot = 0; slot < slot_boxes_.size(); ++slot) {
    Bind(kSlotBoxIds[slot], slot_boxes_[slot]);
  }
  Bind(IDC_CAN0_LISTEN, can0_listen_);
  Bind(IDC_CAN1_LISTEN, can1_listen_);
  Bind(IDC_VERSION, version_);
  for (std::size_t counter = 0; counter < can0_counters_.size(); ++counter) {
    Bind(kCan0CounterIds[counter], can0_counters_[counter]);
  }
  for (std::size_t counter = 0; counter < can1_counters_.size(); ++counter) {
    Bind(kCan1CounterIds[counter], can1_counters_[counter]);
  }
  Bind(IDC_STATUS, status_);
  Bind(IDC_PROGRESS, progress_);
}

bool CTarvelDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  AddAboutItem();
  SetIcons();

  // Starts with no slot loaded or set, which is what OnSave tests through Writable() before it
  // writes to the repeater.
  record_ = WorkingRecord{};
  can0_listen_.SetCheck(BST_UNCHECKED);
  can1_listen_.SetCheck(BST_UNCHECKED);
  EnablePortClosedState();
  RefreshPortList();
  ShowConfig();
  return true;  // focus on the first tab stop, the port list
}

// Copies one way, from record_ to the boxes. A listen tick enters record_ only in OnSave, so a
// tick made since then gives way to the record's flag whenever this runs.
void CTarvelDlg::ShowConfig() {
  for (std::size_t slot = 0; slot < slot_boxes_.size(); ++slot) {
    slot_boxes_[slot].SetText(WideFromAscii(SlotText(record_.config().slots[slot])));
  }
  can0_listen_.SetCheck(record_.config().listen_can0);
  can1_listen_.SetCheck(record_.config().listen_can1);
}

void CTarvelDlg::EnablePortClosedState() {
  port_list_.Enable(true);
  research_.Enable(true);
  open_.Enable(true);
  EnablePortButtons(false);
}

// Called only after port_.Open has succeeded. Locking the list keeps the selected item equal to
// the port in use.
void CTarvelDlg::EnablePortOpenState() {
  port_list_.Enable(false);
  research_.Enable(false);
  open_.Enable(false);
  EnablePortButtons(true);
}

// OnUpdate calls this alone, with false, while the port is open: the list and "Open" are disabled
// already, so no port control is left usable until the update ends.
void CTarvelDlg::EnablePortButtons(bool enable) {
  close_.Enable(enable);
  load_.Enable(enable);
  save_.Enable(enable);
  read_counters_.Enable(enable);
  read_version_.Enable(enable);
  update_.Enable(enable);
}

}  // namespace tarvel
