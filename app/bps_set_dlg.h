// CBpsSet: the "CAN BPS Setting" dialog (template 130), which picks one timing of a bit-rate
// table: a rate first, then one of its sample points. What it shows and returns is
// decided by BpsSetModel; this class moves it between the model and the two list boxes.
#pragma once

#include <windows.h>

#include "operations/bps_set_model.h"
#include "timing/bit_rate_table.h"
#include "timing/bit_timing.h"
#include "ui/controls.h"
#include "ui/dialog.h"

namespace tarvel {

class CBpsSet : public ui::CDialog {
 public:
  // table: the timings offered, which must outlive the dialog; parent: the window the dialog runs
  // over (the main window by default).
  explicit CBpsSet(const BitRateTable& table, HWND parent = nullptr);

  // The chosen timing, an entry of the table. Written only by OK: read it only after DoModal has
  // returned IDOK.
  const BitTiming& Result() const { return result_; }

 protected:
  bool OnInitDialog() override;
  void DoDataExchange() override;
  // Writes the result and ends the dialog with IDOK, but only for a timing the lists show as
  // chosen; otherwise the dialog stays as it is.
  void OnOK() override;
  ui::MessageResult RouteMessage(UINT message, WPARAM wparam, LPARAM lparam) override;

 private:
  static const ui::Route<CBpsSet> kRoutes[];

  void OnRateChanged();
  void OnSamplePointChanged();

  BpsSetModel model_;
  ui::CListBox sample_points_;
  ui::CListBox rates_;
  ui::CButton ok_;
  BitTiming result_;
};

}  // namespace tarvel
