// The About box: shows its template and ends on OK, Escape or its close box.
#pragma once

#include "ui/dialog.h"

namespace tarvel {

class CAboutDlg : public ui::CDialog {
 public:
  CAboutDlg();
  ~CAboutDlg() override = default;
};

}  // namespace tarvel
