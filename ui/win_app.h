// CWinAppEx: the application object. The program defines exactly one, as a static object; the
// entry point (win_main.cpp) runs its start-up routine once and ends the process after it. There
// is no message loop here: a program lives in the modal run of its main dialog.
#pragma once

#include <windows.h>

#include <string>

#include "ui/message_map.h"

namespace tarvel::ui {

class CDialog;

class CWinAppEx {
 public:
  CWinAppEx();
  virtual ~CWinAppEx();
  CWinAppEx(const CWinAppEx&) = delete;
  CWinAppEx& operator=(const CWinAppEx&) = delete;

  // The one application object, or null before its construction.
  static CWinAppEx* Current() { return current_; }

  // The start-up routine, run once after the process has been set up. Returns whether a message
  // loop should follow; this layer has none, so the process ends after it either way.
  virtual bool InitInstance() { return true; }

  // Commands (WM_COMMAND) that no dialog handled come here, to the application's routing table.
  virtual MessageResult RouteMessage(UINT message, WPARAM wparam, LPARAM lparam);

  // The module of the program, for its resources.
  HINSTANCE Instance() const { return instance_; }

  // The dialog that owns dialogs run without an owner of their own; null when there is none.
  CDialog* main_window() const { return main_window_; }
  void set_main_window(CDialog* dialog) { main_window_ = dialog; }

  // The name under which the application would keep per-user settings in the registry (it keeps
  // none of its own; the name is only recorded).
  void SetRegistryKey(const wchar_t* company) { registry_key_ = company; }
  const std::wstring& registry_key() const { return registry_key_; }

  // Called by the entry point: records the module and runs the start-up routine. Returns the
  // process's exit code.
  int Run(HINSTANCE instance);

 private:
  static CWinAppEx* current_;

  HINSTANCE instance_ = nullptr;
  CDialog* main_window_ = nullptr;
  std::wstring registry_key_;
};

}  // namespace tarvel::ui
