// The system menu of another process's window, read through the menu probe DLL (under wine,
// menus of another process cannot be read directly).
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace tarvel::gui_test {

struct MenuItemView {
  bool separator = false;
  unsigned id = 0;
  std::wstring text;
};

// The items of `window`'s system menu, in order; nothing (with `error` set) on failure. The probe
// DLL must lie beside the driver executable.
std::optional<std::vector<MenuItemView>> ReadSystemMenu(HWND window, std::wstring* error);

}  // namespace tarvel::gui_test
