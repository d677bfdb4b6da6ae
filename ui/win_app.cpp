#include "ui/win_app.h"

namespace tarvel::ui {

CWinAppEx* CWinAppEx::current_ = nullptr;

CWinAppEx::CWinAppEx() {
  current_ = this;
}

CWinAppEx::~CWinAppEx() {
  if (current_ == this) {
    current_ = nullptr;
  }
}

MessageResult CWinAppEx::RouteMessage(UINT /*message*/, WPARAM /*wparam*/, LPARAM /*lparam*/) {
  return std::nullopt;
}

int CWinAppEx::Run(HINSTANCE instance) {
  instance_ = instance;
  InitInstance();
  // The start-up routine has ended the program's only window; nothing is left to run.
  return 0;
}

}  // namespace tarvel::ui
