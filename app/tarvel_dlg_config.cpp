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
#include "operations/config_change.h"
#include "operations/outcome_words.h"
#include "operations/working_record.h"
#include "res/resource.h"

namespace tarvel {
namespace {

// The "Set" button of each slot, slot 0 ("User BPS 1") first.
constexpr std::array<int, kSlotCount> kSetButtonIds = {IDC_SET_1, IDC_SET_2, IDC_SET_3,
                                                       IDC_SET_4, IDC_SET_5, IDC_SET_6};

std::int32_t ListenFlag(const ui::CButton& box) {
  return box.GetCheck() == BST_CHECKED ? 1 : 0;
}

// The box has taken the click already; the listen rule says what the other box shows then.
void KeepOneListening(const ui::CButton& can0, const ui::CButton& can1, int clicked_channel) {
  const ListenBoxes boxes = AfterListenClick(
      {can0.GetCheck() == BST_CHECKED, can1.GetCheck() == BST_CHECKED}, clicked_channel);
  const ui::CButton& other = clicked_channel == 0 ? can1 : can0;
  const bool other_ticked = clicked_channel == 0 ? boxes.can1 : boxes.can0;
  if (!other_ticked && other.GetCheck() == BST_CHECKED) {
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
  record_.SetSlot(static_cast<int>(std::distance(kSetButtonIds.begin(), button)), dialog.Result());
  ShowConfig();
}

void CTarvelDlg::OnDefault() {
  record_.SetDefault();
  ShowConfig();
}

void CTarvelDlg::OnCan0Listen() {
  KeepOneListening(can0_listen_, can1_listen_, 0);
}

void CTarvelDlg::OnCan1Listen() {
  KeepOneListening(can0_listen_, can1_listen_, 1);
}

void CTarvelDlg::OnLoad() {
  if (!PortUsable()) {
    return;
  }
  const Outcome<RepeaterConfig> loaded = LoadConfig(port_);
  if (!loaded) {
    ShowMessage(WideFromAscii(kCommunicationFailureText));
    return;
  }
  record_.Load(*loaded);
  ShowConfig();
}

void CTarvelDlg::OnSave() {
  if (!PortUsable()) {
    return;
  }
  // The record takes the boxes' flags before the write, whatever its outcome.
  record_.SetListen(ListenFlag(can0_listen_), ListenFlag(can1_listen_));
  // Slots still at the start-up zero codes would overwrite the repeater's own timings.
  if (!record_.Writable()) {
    ShowMessage(WideFromAscii(UnsetSlotsText(record_)));
    return;
  }
  const bool written = WriteConfig(port_, record_.config()).ok();
  ShowMessage(WideFromAscii(written ? kSaveSuccessText : kCommunicationFailureText));
}

}  // namespace tarvel
