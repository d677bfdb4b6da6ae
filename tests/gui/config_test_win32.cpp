// "Default", "Load", "Save" and the two listen-mode boxes, checked on the simulator's side of the
// wire as well as in the window.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "config_gui_win32.h"
#include "driver/control_win32.h"
#include "driver/window_search_win32.h"
#include "tarvel_ids_win32.h"
#include "tarvel_window_test_win32.h"

namespace tarvel::gui_test {
namespace {

class ConfigTest : public TarvelWindowTest {
 protected:
  void LaunchOnSimPort() {
    ASSERT_NO_FATAL_FAILURE(Launch({SimPort()}));
    ASSERT_TRUE(Click(main_window(), id::kOpen));
    ASSERT_TRUE(WaitForPortOpenState()) << "the port did not open";
    Sim();  // reset
  }

  std::vector<std::string> Requests() {
    return Sim().MultiLineCommand("requests").value_or(std::vector<std::string>{"(none)"});
  }

  // Clicks `button` and dismisses the message box it must show, checking its text.
  void ClickExpectingBox(int button, const wchar_t* text) {
    ASSERT_TRUE(Click(main_window(), button));
    const auto box = ExpectMessageBox();
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->text, text);
    EXPECT_EQ(box->caption, kBoxCaption);
    ASSERT_NO_FATAL_FAILURE(Dismiss(box->window));
  }

  // Waits for both boxes to show the given states.
  bool BoxesAre(LRESULT can0, LRESULT can1) {
    return WaitUntil([&] {
      return CheckState(main_window(), id::kListen0) == can0 &&
             CheckState(main_window(), id::kListen1) == can1;
    });
  }
};

TEST_F(ConfigTest, DefaultThenSavePutsTheDefaultConfigurationOnTheWire) {
  ASSERT_NO_FATAL_FAILURE(LaunchOnSimPort());
  // The repeater holds something else, so the bytes it ends up with come from "Save".
  ASSERT_TRUE(Sim().Ok("config " + ConfigHex("85", Repeat("01020304"), "03")));
  ASSERT_TRUE(Click(main_window(), id::kListen0));  // "Default" clears it again
  ASSERT_TRUE(BoxesAre(BST_CHECKED, BST_UNCHECKED));

  ASSERT_TRUE(Click(main_window(), id::kDefault));
  EXPECT_TRUE(WaitUntil(
      [&] { return SlotTexts(main_window()) == std::vector<std::wstring>(6, kDefaultSlotText); }));
  EXPECT_TRUE(BoxesAre(BST_UNCHECKED, BST_UNCHECKED));
  EXPECT_TRUE(Requests().empty()) << "\"Default\" talked to the repeater";

  ASSERT_NO_FATAL_FAILURE(ClickExpectingBox(id::kSave, kSuccessText));
  const std::string wire = ConfigHex("06", Repeat("0F030302"), "00");
  ASSERT_EQ(wire.size(), 2u * 26u);
  EXPECT_EQ(Requests(), std::vector<std::string>{wire});
  EXPECT_EQ(Sim().Command("config"), "ok " + ConfigHex("85", Repeat("0F030302"), "00"));
  // "Save" reads nothing back and changes nothing shown.
  EXPECT_EQ(SlotTexts(main_window()), std::vector<std::wstring>(6, kDefaultSlotText));
}

TEST_F(ConfigTest, LoadRecomputesEachSlotFromItsCodesAndTakesTheFlags) {
  ASSERT_NO_FATAL_FAILURE(LaunchOnSimPort());
  struct Case {
    std::vector<std::string> slots;
    const char* flags;
    std::vector<std::wstring> texts;
    LRESULT can0, can1;
  };
  const Case cases[] = {
      // Flags 03: the only way to see both boxes ticked. Codes FF: 243 bit/s, 66.7 %.
      {{"00000000", "FFFFFFFF", "02020703", "0F030302", "0B020703", "06070707"},
       "03",
       {L"12000 Kbps,  75 %", L"0 Kbps,  66 %", L"1000 Kbps,  75 %", kDefaultSlotText,
        kDefaultSlotText, L"274 Kbps,  68 %"},
       BST_CHECKED,
       BST_CHECKED},
      // Only bits 0 and 1 count.
      {Repeat("0F030302"), "FC", std::vector<std::wstring>(6, kDefaultSlotText), BST_UNCHECKED,
       BST_UNCHECKED},
      {Repeat("0F030302"), "02", std::vector<std::wstring>(6, kDefaultSlotText), BST_UNCHECKED,
       BST_CHECKED},
  };
  bool screenshot_taken = false;
  for (const Case& c : cases) {
    const std::string config = ConfigHex("85", c.slots, c.flags);
    SCOPED_TRACE(config);
    // A box ticked by hand before "Load" follows the loaded flags.
    ASSERT_TRUE(Click(main_window(), id::kListen0));
    ASSERT_TRUE(Sim().Ok("reset"));  // also empties the request record
    ASSERT_TRUE(Sim().Ok("config " + config));
    ASSERT_TRUE(Click(main_window(), id::kLoad));
    EXPECT_TRUE(WaitUntil([&] { return SlotTexts(main_window()) == c.texts; }));
    EXPECT_TRUE(BoxesAre(c.can0, c.can1));
    EXPECT_EQ(Requests(), std::vector<std::string>{"05"});
    ExpectNoOtherDialog();
    if (!screenshot_taken) {
      Screenshot(main_window(), L"main-window-after-load");
      screenshot_taken = true;
    }
  }
}

// After any click at most one box is ticked; with both ticked (only after a "Load"), a click on
// either clears both.
TEST_F(ConfigTest, ListenBoxesExcludeEachOther) {
  ASSERT_NO_FATAL_FAILURE(LaunchOnSimPort());
  struct Step {
    int click;
    LRESULT can0, can1;
  };
  const Step steps[] = {
      {id::kListen1, BST_UNCHECKED, BST_CHECKED},   {id::kListen0, BST_CHECKED, BST_UNCHECKED},
      {id::kListen0, BST_UNCHECKED, BST_UNCHECKED}, {id::kListen1, BST_UNCHECKED, BST_CHECKED},
      {id::kListen1, BST_UNCHECKED, BST_UNCHECKED}, {id::kListen0, BST_CHECKED, BST_UNCHECKED},
      {id::kListen1, BST_UNCHECKED, BST_CHECKED},
  };
  for (const Step& step : steps) {
    ASSERT_TRUE(Click(main_window(), step.click));
    EXPECT_TRUE(BoxesAre(step.can0, step.can1)) << "after a click on " << step.click;
  }

  ASSERT_TRUE(Sim().Ok("config " + ConfigHex("85", Repeat("0F030302"), "03")));
  for (const int box : {id::kListen0, id::kListen1}) {
    ASSERT_TRUE(Click(main_window(), id::kLoad));
    ASSERT_TRUE(BoxesAre(BST_CHECKED, BST_CHECKED));
    ASSERT_TRUE(Click(main_window(), box));
    EXPECT_TRUE(BoxesAre(BST_UNCHECKED, BST_UNCHECKED)) << "after a click on " << box;
  }
  // The clicks changed only the boxes: "Save" takes the flags from them.
  ASSERT_TRUE(Click(main_window(), id::kListen1));
  ASSERT_TRUE(Sim().Ok("reset"));
  ASSERT_NO_FATAL_FAILURE(ClickExpectingBox(id::kSave, kSuccessText));
  EXPECT_EQ(Requests(), std::vector<std::string>{ConfigHex("06", Repeat("0F030302"), "02")});
}

TEST_F(ConfigTest, FailedLoadChangesNothingAndFailedSaveKeepsTheFlagsFromTheBoxes) {
  ASSERT_NO_FATAL_FAILURE(LaunchOnSimPort());
  ASSERT_TRUE(Click(main_window(), id::kDefault));
  ASSERT_TRUE(Click(main_window(), id::kListen1));
  ASSERT_TRUE(BoxesAre(BST_UNCHECKED, BST_CHECKED));

  // No reply: three tries, then the message; the window keeps what it showed.
  ASSERT_TRUE(Sim().Ok("config " + ConfigHex("85", Repeat("02020703"), "01")));
  ASSERT_TRUE(Sim().Ok("fault set silent"));
  ASSERT_NO_FATAL_FAILURE(ClickExpectingBox(id::kLoad, kCommunicationFailureText));
  EXPECT_EQ(Requests(), std::vector<std::string>(3, "05"));
  EXPECT_EQ(SlotTexts(main_window()), std::vector<std::wstring>(6, kDefaultSlotText));
  EXPECT_TRUE(BoxesAre(BST_UNCHECKED, BST_CHECKED));

  // A reply with another code fails the same way.
  ASSERT_TRUE(Sim().Ok("reset"));
  ASSERT_TRUE(Sim().Ok("config " + ConfigHex("85", Repeat("02020703"), "01")));
  ASSERT_TRUE(Sim().Ok("fault set wrong-code code=05"));
  ASSERT_NO_FATAL_FAILURE(ClickExpectingBox(id::kLoad, kCommunicationFailureText));
  EXPECT_EQ(SlotTexts(main_window()), std::vector<std::wstring>(6, kDefaultSlotText));

  ASSERT_TRUE(Sim().Ok("reset"));
  ASSERT_TRUE(Sim().Ok("fault set silent"));
  ASSERT_NO_FATAL_FAILURE(ClickExpectingBox(id::kSave, kCommunicationFailureText));
  const std::string wire = ConfigHex("06", Repeat("0F030302"), "02");
  EXPECT_EQ(Requests(), std::vector<std::string>(3, wire));

  // The record holds CAN1's flag from the box: clear the box by hand, then let "Set" show the
  // record again.
  ASSERT_TRUE(Click(main_window(), id::kListen1));
  ASSERT_TRUE(BoxesAre(BST_UNCHECKED, BST_UNCHECKED));
  ASSERT_TRUE(Click(main_window(), id::kSetButtons[0]));
  HWND dialog = WaitForDialog(process_id(), kBpsCaption);
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(SelectListItem(dialog, id::kRateList, 0));
  ASSERT_TRUE(WaitUntil([&] { return !ListItems(dialog, id::kSamplePointList).empty(); }));
  ASSERT_TRUE(SelectListItem(dialog, id::kSamplePointList, 0));
  ASSERT_TRUE(WaitUntil([&] { return IsControlEnabled(dialog, IDOK); }));
  ASSERT_TRUE(Click(dialog, IDOK));
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(dialog); }));
  EXPECT_TRUE(BoxesAre(BST_UNCHECKED, BST_CHECKED));
}

// A slot never loaded or set still holds the start-up zero codes (no rate of the table): "Save"
// writes nothing while one does, and says why.
TEST_F(ConfigTest, SaveBeforeEverySlotIsLoadedOrSetWritesNothing) {
  ASSERT_NO_FATAL_FAILURE(LaunchOnSimPort());
  const std::string held = ConfigHex("85", Repeat("02020703"), "00");
  ASSERT_TRUE(Sim().Ok("config " + held));
  ASSERT_NO_FATAL_FAILURE(ClickExpectingBox(
      id::kSave,
      L"Nothing was written: User BPS 1, 2, 3, 4, 5 and 6 were never loaded or set. Press Load "
      L"first (or set every slot)."));
  EXPECT_TRUE(Requests().empty());

  // One slot set: the other five still refuse.
  ASSERT_TRUE(Click(main_window(), id::kSetButtons[0]));
  HWND dialog = WaitForDialog(process_id(), kBpsCaption);
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(SelectListItem(dialog, id::kRateList, 0));
  ASSERT_TRUE(WaitUntil([&] { return !ListItems(dialog, id::kSamplePointList).empty(); }));
  ASSERT_TRUE(SelectListItem(dialog, id::kSamplePointList, 0));
  ASSERT_TRUE(WaitUntil([&] { return IsControlEnabled(dialog, IDOK); }));
  ASSERT_TRUE(Click(dialog, IDOK));
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(dialog); }));
  ASSERT_NO_FATAL_FAILURE(ClickExpectingBox(
      id::kSave,
      L"Nothing was written: User BPS 2, 3, 4, 5 and 6 were never loaded or set. Press Load "
      L"first (or set every slot)."));
  EXPECT_TRUE(Requests().empty());
  EXPECT_EQ(Sim().Command("config"), "ok " + held);

  // After "Load" every slot is known.
  ASSERT_TRUE(Click(main_window(), id::kLoad));
  ASSERT_TRUE(WaitUntil([&] { return Requests() == std::vector<std::string>{"05"}; }));
  ASSERT_NO_FATAL_FAILURE(ClickExpectingBox(id::kSave, kSuccessText));
  EXPECT_EQ(Requests(),
            (std::vector<std::string>{"05", ConfigHex("06", Repeat("02020703"), "00")}));
}

}  // namespace
}  // namespace tarvel::gui_test
