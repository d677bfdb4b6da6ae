// The main window as it comes up: port list, slots, boxes, enabling, focus, placement, styles.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "driver/control_win32.h"
#include "tarvel_ids_win32.h"
#include "tarvel_window_test_win32.h"

namespace tarvel::gui_test {
namespace {

using StartupTest = TarvelWindowTest;

TEST_F(StartupTest, ListsThePortsOfTheRegistryInItsOrderAndShowsAnEmptyConfiguration) {
  // Names that sort differently from the numbers, so neither a sorted list nor a list ordered
  // by number passes by luck; COM12 also needs both digits read.
  ASSERT_NO_FATAL_FAILURE(Launch({{L"\\Device\\Serial2", L"COM3"},
                                  {L"\\Device\\Serial0", L"COM12"},
                                  {L"\\Device\\Serial1", L"COM5"},
                                  SimPort()}));
  std::wstring error;
  const auto registry = ReadSerialComm(&error);
  ASSERT_TRUE(registry.has_value());
  std::vector<std::wstring> expected_items;
  for (const auto& [name, port] : *registry) {
    expected_items.push_back(port);
  }
  EXPECT_EQ(ComboItems(main_window(), id::kPortList), expected_items);
  EXPECT_EQ(ComboSelection(main_window(), id::kPortList), 0);

  for (const int slot : id::kSlots) {
    EXPECT_EQ(ControlText(main_window(), slot), kEmptySlotText) << "slot " << slot;
  }
  EXPECT_EQ(CheckState(main_window(), id::kListen0), BST_UNCHECKED);
  EXPECT_EQ(CheckState(main_window(), id::kListen1), BST_UNCHECKED);
  for (const int counter : id::kCounters) {
    EXPECT_EQ(ControlText(main_window(), counter), L"") << "counter " << counter;
  }
  EXPECT_EQ(ControlText(main_window(), id::kVersion), L"");
  EXPECT_EQ(ControlText(main_window(), id::kStatus), L" ");
  const auto progress = Progress(main_window(), id::kProgress);
  ASSERT_TRUE(progress.has_value());
  EXPECT_EQ(progress->position, 0);

  ExpectPortClosedState();
  // Usable whatever the port's state.
  for (const int set : id::kSetButtons) {
    EXPECT_TRUE(IsControlEnabled(main_window(), set)) << "Set " << set;
  }
  for (const int control : {id::kDefault, id::kListen0, id::kListen1, id::kLogo}) {
    EXPECT_TRUE(IsControlEnabled(main_window(), control)) << "control " << control;
  }

  EXPECT_EQ(FocusWindow(main_window()), GetDlgItem(main_window(), id::kPortList))
      << "the focus should start on the port list";

  // Centred on the screen (the desktop of the test run), to within rounding.
  RECT window{};
  RECT screen{};
  ASSERT_TRUE(GetWindowRect(main_window(), &window));
  ASSERT_TRUE(GetWindowRect(GetDesktopWindow(), &screen));
  EXPECT_LE(std::abs((window.left + window.right) - (screen.left + screen.right)), 2);
  EXPECT_LE(std::abs((window.top + window.bottom) - (screen.top + screen.bottom)), 2);

  ExpectNoOtherDialog();
  Screenshot(main_window(), L"main-window");
}

TEST_F(StartupTest, WindowHasAFixedSizeFrameAndItsOwnTaskbarButton) {
  ASSERT_NO_FATAL_FAILURE(Launch({SimPort()}));
  const DWORD style = WindowStyle(main_window());
  constexpr DWORD kTemplateStyle = 0x90C800C0;  // popup, visible, caption, system menu, ...
  EXPECT_EQ(style & kTemplateStyle, kTemplateStyle) << std::hex << style;
  EXPECT_EQ(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0u) << std::hex << style;
  EXPECT_EQ(style & (WS_DISABLED | WS_CHILD), 0u) << std::hex << style;
  EXPECT_NE(WindowExStyle(main_window()) & WS_EX_APPWINDOW, 0u);
}

}  // namespace
}  // namespace tarvel::gui_test
