// The repeater's configuration in the window: the six "Set" buttons, "Default", the two
// listen-mode boxes, "Load" and "Save".
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "app/bps_set_dlg.h"
#include "app/tarvel_dlg.h"
#include "app/wide_text.h"
#include "device/commands.h"
#include "device/display_text.h"
#include "res/resource.h"

namespace tarvel {
namespace {

// The "Set" button of each slot, slot 0 ("User BPS 1") first.
constexpr std::array<int, kSlotCount> kSetButtonIds = {IDC_SET_1, IDC_SET_2, IDC_SET_3,
                                                       IDC_SET_4, IDC_SET_5, IDC_SET_6};

std::int32_t ListenFlag(const ui::CButton& box) {
  return box.GetCheck() == BST_CHECKED ? 1 : 0;
}

// The listen modes of the two channels exclude each other in the window: after a click on one
// box, the other is cleared if ticked.
void ClearIfTicked(const ui::CButton& other) {
  if (other.GetCheck() == BST_CHECKED) {
    other.SetCheck(BST_UNCHECKED);
  }
}

}  // namespace

void CTarvelDlg::OnSetSlot(int control_id) {
  const auto button = std::find(kSetButtonIds.begin(), kSetButtonIds.end(), control_id);
  if (button == kSetButtonIds.end()) {
    return;
  }
  CBpsSet dialog(bit_rates_, GetSafeHwnd());
  if (dialog.DoModal() != IDOK) {
    return;
  }
  config_.slots[static_cast<std::size_t>(std::distance(kSetButtonIds.begin(), button))] =
      dialog.Result();
  ShowConfig();
}

void CTarvelDlg::OnDefault() {
  config_ = DefaultConfig();
  ShowConfig();
}

void CTarvelDlg::OnCan0Listen() {
  ClearIfTicked(can1_listen_);
}

void CTarvelDlg::OnCan1Listen() {
  ClearIfTicked(can0_listen_);
}

void CTarvelDlg::OnLoad() {
  if (!PortUsable()) {
    return;
  }
  if (!LoadConfig(port_, config_)) {
    ShowMessage(WideFromAscii(kCommunicationFailureText));
    return;
  }
  ShowConfig();
}

void CTarvelDlg::OnSave() {
  if (!PortUsable()) {
    return;
  }
  // The record takes the boxes' flags before the write, whatever its outcome.
  config_.listen_can0 = ListenFlag(can0_listen_);
  config_.listen_can1 = ListenFlag(can1_listen_);
  const bool written = WriteConfig(port_, config_);
  ShowMessage(WideFromAscii(written ? kSaveSuccessText : kCommunicationFailureText));
}

}  // namespace tarvel
