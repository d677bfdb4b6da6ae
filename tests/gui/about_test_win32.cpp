// The About item of the system menu, the system commands that show the About box and those that
// do not, and the About box itself.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "driver/control_win32.h"
#include "driver/system_menu_win32.h"
#include "tarvel_ids_win32.h"
#include "tarvel_window_test_win32.h"

namespace tarvel::gui_test {
namespace {

// The class of a popup menu window.
constexpr wchar_t kMenuClass[] = L"#32768";

class AboutTest : public TarvelWindowTest {
 protected:
  // Waits for the About box, checks that it is the only other window, and closes it with OK.
  void ExpectAboutBoxThenClose() {
    HWND about = WaitForDialog(process_id(), kAboutCaption);
    ASSERT_NE(about, nullptr) << "the About box did not appear";
    EXPECT_EQ(OtherDialogs(process_id(), main_window()).size(), 1u);
    ASSERT_NO_FATAL_FAILURE(Dismiss(about, IDOK));
    ExpectNoOtherDialog();
  }
};

struct SysCommandCase {
  const char* name;
  WPARAM command;
  bool shows_about;
};

class SysCommandTest : public AboutTest, public testing::WithParamInterface<SysCommandCase> {};

TEST_P(SysCommandTest, ShowsTheAboutBoxOnlyForCommands16To31) {
  ASSERT_NO_FATAL_FAILURE(Launch({SimPort()}));
  const SysCommandCase& param = GetParam();
  if (param.shows_about) {
    ASSERT_TRUE(PostSysCommand(main_window(), param.command));
    ExpectAboutBoxThenClose();
  } else {
    // Sent, not posted: once the send returns, the command has been handled; a box it opened
    // would still be open (and would have made the send time out).
    DWORD_PTR result = 0;
    EXPECT_NE(SendMessageTimeoutW(main_window(), WM_SYSCOMMAND, param.command, 0, SMTO_ABORTIFHUNG,
                                  3000, &result),
              0)
        << "WM_SYSCOMMAND did not return";
    ExpectNoOtherDialog();
  }
  EXPECT_TRUE(process().IsRunning());
}

INSTANTIATE_TEST_SUITE_P(Commands, SysCommandTest,
                         testing::Values(SysCommandCase{"About16", 16, true},
                                         SysCommandCase{"About31", 31, true},
                                         SysCommandCase{"HighBitsIgnored", 0x10010, true},
                                         SysCommandCase{"Below15", 15, false},
                                         SysCommandCase{"Above32", 32, false}),
                         [](const testing::TestParamInfo<SysCommandCase>& case_info) {
                           return std::string(case_info.param.name);
                         });

TEST_F(AboutTest, SystemMenuEndsWithASeparatorAndTheAboutItem) {
  ASSERT_NO_FATAL_FAILURE(Launch({SimPort()}));
  std::wstring error;
  const auto items = ReadSystemMenu(main_window(), &error);
  ASSERT_TRUE(items.has_value()) << Narrow(error);
  ASSERT_GE(items->size(), 2u);
  const MenuItemView& separator = (*items)[items->size() - 2];
  const MenuItemView& about = items->back();
  EXPECT_TRUE(separator.separator);
  EXPECT_FALSE(about.separator);
  EXPECT_EQ(about.id, kAboutCommand);
  EXPECT_EQ(about.text, L"Tarvel \uC815\uBCF4(&A)...");

  // For a person to look at: the menu opened as Alt+Space opens it.
  ASSERT_TRUE(PostMessageW(main_window(), WM_SYSCOMMAND, SC_KEYMENU, L' '));
  if (WaitUntil([&] { return !VisibleTopLevelWindows(process_id(), kMenuClass).empty(); })) {
    DesktopScreenshot(L"system-menu");
  }
}

TEST_F(AboutTest, AboutBoxShowsIconNameVersionNoticeAndOk) {
  ASSERT_NO_FATAL_FAILURE(Launch({SimPort()}));
  ASSERT_TRUE(PostSysCommand(main_window(), kAboutCommand));
  HWND about = WaitForDialog(process_id(), kAboutCaption);
  ASSERT_NE(about, nullptr);

  const auto controls = ChildControls(about);
  ASSERT_EQ(controls.size(), 4u);
  EXPECT_EQ(controls[0].style & SS_TYPEMASK, static_cast<DWORD>(SS_ICON)) << "the icon";
  EXPECT_EQ(controls[1].text, L"Tarvel, Version 1.3");
  EXPECT_NE(controls[1].style & SS_NOPREFIX, 0u);
  EXPECT_FALSE(controls[2].text.empty()) << "the copyright line";
  EXPECT_EQ(controls[3].id, IDOK);
  EXPECT_EQ(controls[3].text, L"OK");
  EXPECT_EQ(controls[3].style & BS_TYPEMASK, static_cast<DWORD>(BS_DEFPUSHBUTTON));
  // Modal over the main window.
  EXPECT_FALSE(IsWindowEnabled(main_window()));
  Screenshot(about, L"about-box");

  // Enter presses its default button.
  ASSERT_TRUE(PressKey(about, VK_RETURN));
  EXPECT_TRUE(WaitUntil([&] { return !IsWindow(about); })) << "Enter did not close the About box";
  EXPECT_TRUE(WaitUntil([&] { return IsWindowEnabled(main_window()) != 0; }));
  ExpectNoOtherDialog();
}

}  // namespace
}  // namespace tarvel::gui_test
