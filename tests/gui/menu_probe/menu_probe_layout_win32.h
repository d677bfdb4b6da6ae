// What the menu probe (a hook DLL loaded into the program under test) and the driver share: the
// message that asks for the system menu, and the shared memory that carries the answer back.
// Under wine one process cannot read another's menus, so the probe reads them from inside.
#pragma once

#include <windows.h>

#include <cstdint>

namespace tarvel::gui_test {

inline constexpr wchar_t kMenuProbeMessage[] = L"TarvelGuiTest.DescribeSystemMenu";
inline constexpr wchar_t kMenuProbeMapping[] = L"Local\\TarvelGuiTestSystemMenu";
inline constexpr char kMenuProbeHookName[] = "TarvelMenuProbeHook";

struct MenuProbeItem {
  std::uint32_t separator;  // 1 for a separator
  std::uint32_t id;         // command id (0 for separators and submenus)
  wchar_t text[128];        // the item's text, cut to fit
};

enum MenuProbeState : LONG { kProbePending = 0, kProbeDone = 1, kProbeNoMenu = 2 };

struct MenuProbeResult {
  LONG state;  // MenuProbeState, written last with an interlocked exchange
  std::uint32_t count;
  MenuProbeItem items[64];
};

}  // namespace tarvel::gui_test
