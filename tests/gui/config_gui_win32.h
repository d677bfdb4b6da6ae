// What the configuration cases share: the slot texts, the wire form of a configuration, and
// opening the simulator's port.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "driver/control_win32.h"
#include "driver/sim_control_win32.h"
#include "tarvel_ids_win32.h"

namespace tarvel::gui_test {

inline constexpr wchar_t kSuccessText[] = L"Success";
inline constexpr wchar_t kCommunicationFailureText[] = L"Communication failure";
inline constexpr wchar_t kDefaultSlotText[] = L"250 Kbps,  75 %";

// The texts of the six slot boxes.
inline std::vector<std::wstring> SlotTexts(HWND main_window) {
  std::vector<std::wstring> texts;
  for (const int slot : id::kSlots) {
    texts.push_back(ControlText(main_window, slot));
  }
  return texts;
}

// The 26-byte configuration payload in the simulator's hex: the code byte, four codes per slot,
// the flags.
inline std::string ConfigHex(const char* code, const std::vector<std::string>& slots,
                             const char* flags) {
  std::string hex = code;
  for (const std::string& slot : slots) {
    hex += slot;
  }
  return hex + flags;
}

inline std::vector<std::string> Repeat(const std::string& slot) {
  return std::vector<std::string>(6, slot);
}

}  // namespace tarvel::gui_test
