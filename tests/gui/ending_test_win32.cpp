// The ways the main window ends: the close box (WM_CLOSE and the system menu's Close), Escape and
// Enter; and Enter on a push button, which presses the button instead.
#include <gtest/gtest.h>
#include <windows.h>

#include "driver/control_win32.h"
#include "tarvel_ids_win32.h"
#include "tarvel_window_test_win32.h"

namespace tarvel::gui_test {
namespace {

enum class Ending { kCloseMessage, kCloseCommand, kEscape, kEnter };

struct EndingCase {
  const char* name;
  Ending ending;
  bool port_open;
};

class EndingTest : public TarvelWindowTest, public testing::WithParamInterface<EndingCase> {};

TEST_P(EndingTest, EndsTheProgramWithoutAnyMessage) {
  const EndingCase& param = GetParam();
  ASSERT_NO_FATAL_FAILURE(Launch({SimPort()}));
  if (param.port_open) {
    ASSERT_TRUE(Click(main_window(), id::kOpen));
    ASSERT_TRUE(WaitForPortOpenState());
  }
  switch (param.ending) {
    case Ending::kCloseMessage:
      ASSERT_TRUE(PostClose(main_window()));
      break;
    case Ending::kCloseCommand:
      ASSERT_TRUE(PostSysCommand(main_window(), SC_CLOSE));
      break;
    case Ending::kEscape:
      ASSERT_TRUE(PressKey(main_window(), VK_ESCAPE));
      break;
    case Ending::kEnter:
      ASSERT_TRUE(PressKey(main_window(), VK_RETURN));
      break;
  }
  EXPECT_TRUE(WaitForExit()) << "Tarvel.exe is still running";
  // A box would keep the process alive; if one came anyway, name it.
  if (process().IsRunning()) {
    ExpectNoOtherDialog();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, EndingTest,
    testing::Values(EndingCase{"CloseBoxPortClosed", Ending::kCloseMessage, false},
                    EndingCase{"CloseBoxPortOpen", Ending::kCloseMessage, true},
                    EndingCase{"SystemMenuClosePortOpen", Ending::kCloseCommand, true},
                    EndingCase{"EscapePortClosed", Ending::kEscape, false},
                    EndingCase{"EscapePortOpen", Ending::kEscape, true},
                    EndingCase{"EnterOnThePortList", Ending::kEnter, false}),
    [](const testing::TestParamInfo<EndingCase>& case_info) {
      return std::string(case_info.param.name);
    });

using EnterTest = TarvelWindowTest;

TEST_F(EnterTest, EnterOnAPushButtonPressesIt) {
  ASSERT_NO_FATAL_FAILURE(Launch({SimPort()}));
  // Tab order: the port list, then "Open".
  ASSERT_TRUE(PressKey(main_window(), VK_TAB));
  ASSERT_TRUE(WaitUntil([&] {
    return FocusWindow(main_window()) == GetDlgItem(main_window(), id::kOpen);
  })) << "Tab did not move the focus to \"Open\"";
  ASSERT_TRUE(PressKey(main_window(), VK_RETURN));
  EXPECT_TRUE(WaitForPortOpenState()) << "Enter on \"Open\" did not open the port";
  EXPECT_TRUE(process().IsRunning());
  ExpectNoOtherDialog();
}

}  // namespace
}  // namespace tarvel::gui_test
