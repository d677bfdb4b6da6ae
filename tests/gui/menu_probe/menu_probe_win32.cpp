// The menu probe: a WH_GETMESSAGE hook that the driver installs on the thread of the program under
// test. When that thread takes the probe's message from its queue, the hook reads the system menu
// of the message's window and writes it to the driver's shared memory.
#include <windows.h>
#include <iterator>

#include <algorithm>
#include <cwchar>

#include "menu_probe_layout_win32.h"

namespace tarvel::gui_test {
namespace {

void Describe(HWND window) {
  HANDLE mapping = OpenFileMappingW(FILE_MAP_WRITE, FALSE, kMenuProbeMapping);
  if (mapping == nullptr) {
    return;
  }
  void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(MenuProbeResult));
  if (view != nullptr) {
    auto* result = static_cast<MenuProbeResult*>(view);
    HMENU menu = GetSystemMenu(window, FALSE);
    LONG state = kProbeNoMenu;
    if (menu != nullptr) {
      const int count = std::max(GetMenuItemCount(menu), 0);
      result->count = static_cast<std::uint32_t>(std::min(count, 64));
      for (UINT index = 0; index < result->count; ++index) {
        MenuProbeItem& item = result->items[index];
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING;
        info.dwTypeData = item.text;
        info.cch = static_cast<UINT>(std::size(item.text));
        item.text[0] = L'\0';
        if (GetMenuItemInfoW(menu, index, TRUE, &info)) {
          item.separator = (info.fType & MFT_SEPARATOR) != 0 ? 1 : 0;
          item.id = info.wID;
        }
      }
      state = kProbeDone;
    }
    InterlockedExchange(&result->state, state);
    UnmapViewOfFile(view);
  }
  CloseHandle(mapping);
}

}  // namespace
}  // namespace tarvel::gui_test

extern "C" __declspec(dllexport) LRESULT CALLBACK
    TarvelMenuProbeHook(int code, WPARAM wparam, LPARAM lparam) {
  static const UINT probe_message = RegisterWindowMessageW(tarvel::gui_test::kMenuProbeMessage);
  if (code == HC_ACTION && wparam == PM_REMOVE) {
    const auto* message = reinterpret_cast<const MSG*>(lparam);
    if (probe_message != 0 && message->message == probe_message) {
      tarvel::gui_test::Describe(message->hwnd);
    }
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}
