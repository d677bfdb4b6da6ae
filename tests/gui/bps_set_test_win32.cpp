// The six "Set" buttons through the "CAN BPS Setting" dialog: what it offers, when OK is usable,
// what OK and Cancel leave in the slot and on the wire.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config_gui_win32.h"
#include "driver/control_win32.h"
#include "driver/window_search_win32.h"
#include "tarvel_ids_win32.h"
#include "tarvel_window_test_win32.h"

namespace tarvel::gui_test {
namespace {

const std::vector<std::wstring> kPointsAt1000 = {L"41 %", L"50 %", L"56 %", L"58 %",
                                                 L"62 %", L"66 %", L"68 %", L"70 %",
                                                 L"75 %", L"81 %", L"83 %", L"87 %"};

class BpsSetTest : public TarvelWindowTest {
 protected:
  // Clicks "Set" of `slot` (0..5) and waits for the dialog.
  HWND OpenBpsSet(std::size_t slot) {
    EXPECT_TRUE(Click(main_window(), id::kSetButtons[slot]));
    HWND dialog = WaitForDialog(process_id(), kBpsCaption);
    EXPECT_NE(dialog, nullptr) << "no \"CAN BPS Setting\" dialog";
    return dialog;
  }

  // Selects the item reading `text` in a list of the dialog; -1 when there is none.
  static int SelectByText(HWND dialog, int list, const std::wstring& text) {
    const auto items = ListItems(dialog, list);
    const auto found = std::find(items.begin(), items.end(), text);
    if (found == items.end()) {
      ADD_FAILURE() << "no item \"" << Narrow(text) << "\"";
      return -1;
    }
    const int index = static_cast<int>(found - items.begin());
    EXPECT_TRUE(SelectListItem(dialog, list, index));
    return index;
  }

  // Chooses a rate and waits until the sample-point list has been refilled for it.
  static void ChooseRate(HWND dialog, const std::wstring& rate, std::size_t points) {
    SelectByText(dialog, id::kRateList, rate);
    EXPECT_TRUE(WaitUntil([&] {
      return ListItems(dialog, id::kSamplePointList).size() == points &&
             ListSelection(dialog, id::kSamplePointList) == LB_ERR;
    })) << Narrow(rate);
  }

  static void ChoosePoint(HWND dialog, const std::wstring& point) {
    SelectByText(dialog, id::kSamplePointList, point);
    EXPECT_TRUE(WaitUntil([&] { return IsControlEnabled(dialog, IDOK); }))
        << "OK not enabled by " << Narrow(point);
  }

  static bool StaysOpen(HWND dialog) {
    return HoldsFor([&] { return IsWindow(dialog) && IsWindowVisible(dialog); }, Milliseconds{600});
  }

  void OpenSimPort() {
    ASSERT_TRUE(Click(main_window(), id::kOpen));
    ASSERT_TRUE(WaitForPortOpenState()) << "the port did not open";
  }

  // "Save", its box dismissed; the request payloads the simulator received.
  std::vector<std::string> SaveAndRecord(const wchar_t* expected_text) {
    EXPECT_TRUE(Click(main_window(), id::kSave));
    const auto box = ExpectMessageBox();
    if (box) {
      EXPECT_EQ(box->text, expected_text);
      EXPECT_EQ(box->caption, kBoxCaption);
      Dismiss(box->window);
    }
    return Sim().MultiLineCommand("requests").value_or(std::vector<std::string>{"(none)"});
  }
};

TEST_F(BpsSetTest, OffersTheTableAndPutsTheChosenTimingIntoTheSlot) {
  ASSERT_NO_FATAL_FAILURE(Launch({SimPort()}));
  ASSERT_NO_FATAL_FAILURE(OpenSimPort());
  Sim();
  // A box ticked since the last ShowConfig returns to the record's flag when the slot is shown.
  ASSERT_TRUE(Click(main_window(), id::kListen0));
  ASSERT_TRUE(WaitUntil([&] { return CheckState(main_window(), id::kListen0) == BST_CHECKED; }));

  HWND dialog = OpenBpsSet(2);
  ASSERT_NE(dialog, nullptr);
  const auto rates = ListItems(dialog, id::kRateList);
  ASSERT_EQ(rates.size(), 276u);
  EXPECT_EQ(rates.front(), L"7 Kbps");
  EXPECT_EQ(rates.back(), L"1000 Kbps");
  std::vector<int> kbps;
  for (const std::wstring& rate : rates) {
    kbps.push_back(std::stoi(rate));
    EXPECT_EQ(rate, std::to_wstring(kbps.back()) + L" Kbps");
  }
  EXPECT_TRUE(std::is_sorted(kbps.begin(), kbps.end()) &&
              std::adjacent_find(kbps.begin(), kbps.end()) == kbps.end());
  EXPECT_EQ(ListSelection(dialog, id::kRateList), LB_ERR);
  EXPECT_TRUE(ListItems(dialog, id::kSamplePointList).empty());
  EXPECT_FALSE(IsControlEnabled(dialog, IDOK));
  // Enter's OK command with nothing chosen ends nothing.
  ASSERT_TRUE(PostCommand(dialog, IDOK));
  EXPECT_TRUE(StaysOpen(dialog));

  ChooseRate(dialog, L"1000 Kbps", 12);
  EXPECT_EQ(ListItems(dialog, id::kSamplePointList), kPointsAt1000);
  EXPECT_FALSE(IsControlEnabled(dialog, IDOK));
  ASSERT_TRUE(PostCommand(dialog, IDOK));  // a rate but no sample point
  EXPECT_TRUE(StaysOpen(dialog));

  // A sample point, then another rate: the list is refilled without a selection, OK disabled.
  ChoosePoint(dialog, L"50 %");
  ChooseRate(dialog, L"274 Kbps", 1);
  EXPECT_EQ(ListItems(dialog, id::kSamplePointList), std::vector<std::wstring>{L"68 %"});
  EXPECT_FALSE(IsControlEnabled(dialog, IDOK));

  ChooseRate(dialog, L"1000 Kbps", 12);
  Screenshot(dialog, L"bps-set-1000-kbps");
  ChoosePoint(dialog, L"75 %");
  ASSERT_TRUE(Click(dialog, IDOK));
  EXPECT_TRUE(WaitUntil([&] { return !IsWindow(dialog); })) << "OK did not end the dialog";

  std::vector<std::wstring> expected(6, kEmptySlotText);
  expected[2] = L"1000 Kbps,  75 %";
  EXPECT_TRUE(WaitUntil([&] { return SlotTexts(main_window()) == expected; }));
  EXPECT_EQ(CheckState(main_window(), id::kListen0), BST_UNCHECKED);
  EXPECT_TRUE(Sim().MultiLineCommand("requests").value_or(std::vector<std::string>{"?"}).empty())
      << "\"Set\" talked to the repeater";

  // The other slots still hold the start-up zero codes: "Save" writes nothing and says why.
  EXPECT_TRUE(SaveAndRecord(L"Nothing was written: User BPS 1, 2, 4, 5 and 6 were never loaded or "
                            L"set. Press Load first (or set every slot).")
                  .empty());

  // With every other slot at its default, the slot's codes go out: prescaler 2, seg_a 2, seg_b 7,
  // seg_c 3.
  ASSERT_TRUE(Click(main_window(), id::kDefault));
  dialog = OpenBpsSet(2);
  ASSERT_NE(dialog, nullptr);
  ChooseRate(dialog, L"1000 Kbps", 12);
  ChoosePoint(dialog, L"75 %");
  ASSERT_TRUE(Click(dialog, IDOK));
  EXPECT_TRUE(WaitUntil([&] { return !IsWindow(dialog); })) << "OK did not end the dialog";
  std::vector<std::string> slots = Repeat("0F030302");
  slots[2] = "02020703";
  EXPECT_EQ(SaveAndRecord(kSuccessText), std::vector<std::string>{ConfigHex("06", slots, "00")});
}

TEST_F(BpsSetTest, CancelAndMissingSelectionsChangeNothing) {
  ASSERT_NO_FATAL_FAILURE(Launch({SimPort()}));
  ASSERT_NO_FATAL_FAILURE(OpenSimPort());
  Sim();
  ASSERT_TRUE(Click(main_window(), id::kDefault));
  ASSERT_TRUE(WaitUntil([&] { return SlotTexts(main_window()).front() == kDefaultSlotText; }));
  ASSERT_TRUE(Click(main_window(), id::kListen1));
  ASSERT_TRUE(WaitUntil([&] { return CheckState(main_window(), id::kListen1) == BST_CHECKED; }));

  // A full choice, then a rate selection notice with nothing selected: nothing changes, and OK
  // with the rate missing leaves the dialog open.
  HWND dialog = OpenBpsSet(0);
  ASSERT_NE(dialog, nullptr);
  ChooseRate(dialog, L"1000 Kbps", 12);
  ChoosePoint(dialog, L"75 %");
  DWORD_PTR ignored = 0;
  ASSERT_NE(
      SendMessageTimeoutW(GetDlgItem(dialog, id::kRateList), LB_SETCURSEL, static_cast<WPARAM>(-1),
                          0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &ignored),
      0);
  ASSERT_TRUE(PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id::kRateList, LBN_SELCHANGE),
                           reinterpret_cast<LPARAM>(GetDlgItem(dialog, id::kRateList))));
  EXPECT_TRUE(WaitUntil([&] { return ListSelection(dialog, id::kRateList) == LB_ERR; }));
  EXPECT_EQ(ListItems(dialog, id::kSamplePointList), kPointsAt1000);
  ASSERT_TRUE(Click(dialog, IDOK));
  EXPECT_TRUE(StaysOpen(dialog)) << "OK without a rate ended the dialog";

  ASSERT_TRUE(Click(dialog, IDCANCEL));
  EXPECT_TRUE(WaitUntil([&] { return !IsWindow(dialog); })) << "CANCEL did not end the dialog";
  EXPECT_EQ(SlotTexts(main_window()), std::vector<std::wstring>(6, kDefaultSlotText));
  EXPECT_EQ(CheckState(main_window(), id::kListen1), BST_CHECKED);

  // Escape cancels too, also from a full choice.
  dialog = OpenBpsSet(5);
  ASSERT_NE(dialog, nullptr);
  SelectByText(dialog, id::kRateList, L"7 Kbps");
  ASSERT_TRUE(WaitUntil([&] { return !ListItems(dialog, id::kSamplePointList).empty(); }));
  ASSERT_TRUE(SelectListItem(dialog, id::kSamplePointList, 0));
  ASSERT_TRUE(WaitUntil([&] { return IsControlEnabled(dialog, IDOK); }));
  ASSERT_TRUE(PressKey(dialog, VK_ESCAPE));
  EXPECT_TRUE(WaitUntil([&] { return !IsWindow(dialog); })) << "Escape did not end the dialog";
  EXPECT_EQ(SlotTexts(main_window()), std::vector<std::wstring>(6, kDefaultSlotText));

  // The record kept the default codes; the flags come from the boxes: CAN1 only.
  EXPECT_EQ(SaveAndRecord(kSuccessText),
            std::vector<std::string>{ConfigHex("06", Repeat("0F030302"), "02")});
}

}  // namespace
}  // namespace tarvel::gui_test
