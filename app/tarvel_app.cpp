#include "app/tarvel_app.h"

#include <commctrl.h>
#include <windows.h>

#include <memory>

#include "app/tarvel_dlg.h"
#include "timing/bit_rate_table.h"

namespace tarvel {

// The one application object: the entry point finds it through CWinAppEx::Current().
CTarvelApp the_app;

bool CTarvelApp::InitInstance() {
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof controls;
  controls.dwICC = ICC_WIN95_CLASSES;
  // Without them the dialogs still run, with the system's plain controls: nothing to report.
  static_cast<void>(::InitCommonControlsEx(&controls));

  CWinAppEx::InitInstance();
  // No dialog of the program hosts an ActiveX control, and this layer has no container support to
  // switch on.
  SetRegistryKey(L"Kestova");

  bit_rates_.BuildBitRateTable();
  auto main_window = std::make_unique<CTarvelDlg>(bit_rates_);
  set_main_window(main_window.get());
  main_window->DoModal();
  bit_rates_.FreeBitRateTable();
  set_main_window(nullptr);
  main_window.reset();
  return false;
}

}  // namespace tarvel
