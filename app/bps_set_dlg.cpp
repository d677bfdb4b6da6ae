#include "app/bps_set_dlg.h"

#include <optional>
#include <string>
#include <vector>

#include "app/res/resource.h"
#include "app/wide_text.h"

namespace tarvel {
namespace {

// Fills the list with items in order. List positions must stay table positions, so filling
// stops at the first item the list refuses: the list then holds a prefix of the items.
void FillList(const ui::CListBox& list, const std::vector<std::string>& items) {
  list.ResetContent();
  int position = 0;
  for (const std::string& item : items) {
    if (list.AddString(WideFromAscii(item)) != position) {
      break;
    }
    ++position;
  }
  list.SetCurSel(-1);
}

}  // namespace

const ui::Route<CBpsSet> CBpsSet::kRoutes[] = {
    ui::OnNotify(IDC_RATE_LIST, LBN_SELCHANGE, &CBpsSet::OnRateChanged),
    ui::OnNotify(IDC_SAMPLE_POINT_LIST, LBN_SELCHANGE, &CBpsSet::OnSamplePointChanged),
};

CBpsSet::CBpsSet(const BitRateTable& table, HWND parent)
    : CDialog(IDD_BPS_SET, parent), model_(table) {}

ui::MessageResult CBpsSet::RouteMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  return ui::Dispatch(*this, kRoutes, message, wparam, lparam);
}

void CBpsSet::DoDataExchange() {
  Bind(IDC_SAMPLE_POINT_LIST, sample_points_);
  Bind(IDC_RATE_LIST, rates_);
  Bind(IDOK, ok_);
}

bool CBpsSet::OnInitDialog() {
  CDialog::OnInitDialog();
  ok_.Enable(false);
  FillList(rates_, model_.RateItems());
  return true;  // the system puts the focus on the first tab stop
}

void CBpsSet::OnRateChanged() {
  if (!model_.SelectRate(rates_.GetCurSel())) {
    return;
  }
  FillList(sample_points_, model_.SamplePointItems());
  ok_.Enable(model_.OkEnabled());
}

void CBpsSet::OnSamplePointChanged() {
  if (model_.SelectSamplePoint(sample_points_.GetCurSel())) {
    ok_.Enable(model_.OkEnabled());
  }
}

void CBpsSet::OnOK() {
  const std::optional<BitTiming> chosen =
      model_.Confirm(rates_.GetCurSel(), sample_points_.GetCurSel());
  if (!chosen) {
    return;
  }
  result_ = *chosen;
  CDialog::OnOK();
}

}  // namespace tarvel
