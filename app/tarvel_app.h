// The application object of Tarvel.exe.
#pragma once

#include "ui/win_app.h"

namespace tarvel {

class CTarvelApp : public ui::CWinAppEx {
 public:
  CTarvelApp() = default;
  ~CTarvelApp() override = default;

  // Builds the bit-rate table, runs the main window until it ends, frees the table. Always
  // false: the process ends after it.
  bool InitInstance() override;
};

}  // namespace tarvel
