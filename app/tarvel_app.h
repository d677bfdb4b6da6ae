// The application object of Tarvel.exe.
#pragma once

#include "timing/bit_rate_table.h"
#include "ui/win_app.h"

namespace tarvel {

class CTarvelApp : public ui::CWinAppEx {
 public:
  CTarvelApp() = default;
  ~CTarvelApp() override = default;

  // Builds the bit-rate table, runs the main window until it ends, frees the table. Always
  // false: the process ends after it.
  bool InitInstance() override;

 private:
  // Built at start-up, read by the main window's "Set" dialogs, freed when the window has ended.
  BitRateTable bit_rates_;
};

}  // namespace tarvel
