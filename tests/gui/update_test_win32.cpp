// "F/W Update v1.3": the confirmation, a full update checked in the simulator byte for byte, a
// failed block, and what the window allows while the worker runs: the port buttons are disabled,
// "Set" and "Default" work, and the window refuses to close until the update has ended.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "config_gui_win32.h"
#include "driver/control_win32.h"
#include "driver/window_search_win32.h"
#include "gui_options_win32.h"
#include "tarvel_ids_win32.h"
#include "tarvel_window_test_win32.h"

namespace tarvel::gui_test {
namespace {

inline constexpr wchar_t kConfirmText[] = L"Run firmware update?";
inline constexpr wchar_t kCompleteText[] = L"Update complete";
inline constexpr int kImageBytes = 13597;

std::vector<char> ReadWholeFile(const std::wstring& path) {
  std::ifstream file(std::filesystem::path(path), std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

class UpdateTest : public TarvelWindowTest {
 protected:
  // Clicks "F/W Update v1.3" and answers the confirmation with `button`.
  void StartUpdate(int button = IDOK) {
    ASSERT_TRUE(Click(main_window(), id::kUpdate));
    const auto box = ExpectMessageBox();
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->text, kConfirmText);
    EXPECT_EQ(box->caption, kBoxCaption);
    ExpectBoxIcon(box->window, IDI_WARNING, IDI_ERROR);
    EXPECT_NE(GetDlgItem(box->window, IDOK), nullptr) << "the confirmation has no OK";
    EXPECT_NE(GetDlgItem(box->window, IDCANCEL), nullptr) << "the confirmation has no Cancel";
    ASSERT_NO_FATAL_FAILURE(Dismiss(box->window, button));
  }

  bool PortButtonsEnabled(bool enabled) {
    // The controls enabled in the port-open state are exactly the six that use the port.
    return std::all_of(kOpenStateControls.begin(), kOpenStateControls.end(), [&](int button) {
      return IsControlEnabled(main_window(), button) == enabled;
    });
  }

  // Waits for the end of a run: the status line reads `status` and the buttons are back.
  bool UpdateEnded(const std::wstring& status, Milliseconds timeout = Milliseconds(60000)) {
    return WaitUntil(
        [&] {
          return ControlText(main_window(), id::kStatus) == status && PortButtonsEnabled(true);
        },
        timeout);
  }

  ProgressState Bar() {
    return Progress(main_window(), id::kProgress).value_or(ProgressState{-1, -1, -1});
  }

  // The window is still there a while after an attempt to end it.
  bool StaysOpen() {
    return HoldsFor([&] { return IsWindow(main_window()) && IsWindowVisible(main_window()); },
                    Milliseconds(250));
  }
};

TEST_F(UpdateTest, AFullUpdateEndsCompleteWithTheCarriedImageInTheRepeater) {
  ASSERT_NO_FATAL_FAILURE(LaunchWithSimPortOpen());
  ASSERT_NO_FATAL_FAILURE(StartUpdate());
  ASSERT_TRUE(UpdateEnded(kCompleteText))
      << "status: " << Narrow(ControlText(main_window(), id::kStatus));
  const ProgressState bar = Bar();
  EXPECT_EQ(bar.low, 0);
  EXPECT_EQ(bar.high, kImageBytes);
  EXPECT_EQ(bar.position, kImageBytes);
  Screenshot(main_window(), L"main-window-after-update");
  ExpectNoOtherDialog();

  const std::vector<std::string> requests = SimRequests();
  ASSERT_EQ(requests.size(), 29u);
  EXPECT_EQ(requests.front().substr(0, 10), "110000351D");
  EXPECT_EQ(requests.back(), "13");
  const auto state = Sim().Command("update");
  ASSERT_TRUE(state.has_value());
  EXPECT_EQ(state->rfind("ok complete announced_length=13597", 0), 0u) << *state;

  const ScratchFile received = Scratch(L"received.bin");
  ASSERT_TRUE(Sim().Ok("save-image " + received.sim_path));
  const std::vector<char> carried = ReadWholeFile(Options().firmware_image);
  ASSERT_EQ(carried.size(), static_cast<std::size_t>(kImageBytes));
  EXPECT_TRUE(ReadWholeFile(received.windows_path) == carried)
      << "the simulator holds another image than the one Tarvel.exe carries";
}

TEST_F(UpdateTest, NoReplyToTheBlockAt5120StopsTheBarThereWithoutEndUpdate) {
  ASSERT_NO_FATAL_FAILURE(LaunchWithSimPortOpen());
  ASSERT_TRUE(Sim().Ok("fault set silent block=5120"));
  ASSERT_NO_FATAL_FAILURE(StartUpdate());
  ASSERT_TRUE(UpdateEnded(kCommunicationFailureText))
      << "status: " << Narrow(ControlText(main_window(), id::kStatus));
  const ProgressState bar = Bar();
  EXPECT_EQ(bar.high, kImageBytes);
  EXPECT_EQ(bar.position, 5120);
  // The outcome shows in the status line only.
  ExpectNoOtherDialog();

  // BeginUpdate, ten blocks, then the block at 5120 three times; nothing after it.
  const std::vector<std::string> requests = SimRequests();
  ASSERT_EQ(requests.size(), 14u);
  for (std::size_t i = 11; i < 14; ++i) {
    EXPECT_EQ(requests[i].substr(0, 10), "1200001400") << "request " << i;
  }
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "13"), 0) << "EndUpdate was sent";
}

TEST_F(UpdateTest, CancelAtTheConfirmationChangesNothing) {
  ASSERT_NO_FATAL_FAILURE(LaunchWithSimPortOpen());
  const ProgressState before = Bar();
  const std::wstring status_before = ControlText(main_window(), id::kStatus);
  ASSERT_NO_FATAL_FAILURE(StartUpdate(IDCANCEL));
  EXPECT_TRUE(HoldsFor([&] { return PortButtonsEnabled(true); }, Milliseconds(500)));
  EXPECT_TRUE(SimRequests().empty());
  EXPECT_EQ(ControlText(main_window(), id::kStatus), status_before);
  const ProgressState after = Bar();
  EXPECT_EQ(after.high, before.high);
  EXPECT_EQ(after.position, before.position);
  ExpectPortOpenState();
  ExpectNoOtherDialog();
}

// A run stretched to about five seconds, long enough to try everything below while it goes on:
// every block after the first is answered only at its second send. The run is long by the windows
// that pass unanswered, which cost the same on a slow machine, and no reply comes late: a late
// reply can be pushed past its window on a loaded machine, and with a block's last send answered
// that is a failed update. Each block keeps one send to spare.
constexpr int kImageBlocks = (kImageBytes + 511) / 512;

TEST_F(UpdateTest, DuringARunOnlyThePortIsOffLimitsAndTheWindowWaitsForTheEnd) {
  ASSERT_NO_FATAL_FAILURE(LaunchWithSimPortOpen());
  for (int block = 1; block < kImageBlocks; ++block) {
    ASSERT_TRUE(Sim().Ok("fault set silent block=" + std::to_string(block * 512) + " count=1"));
  }
  ASSERT_NO_FATAL_FAILURE(StartUpdate());
  ASSERT_TRUE(WaitUntil([&] { return PortButtonsEnabled(false); }))
      << "the port buttons stayed enabled";
  EXPECT_TRUE(WaitUntil([&] { return Bar().position > 0; })) << "the bar does not move";
  Screenshot(main_window(), L"main-window-during-update");

  // The window ends neither by the close box (as a message and from the system menu), nor by
  // Escape, nor by Enter outside a push button: the focus goes to a check box first.
  ASSERT_TRUE(Click(main_window(), id::kListen0));
  ASSERT_TRUE(WaitUntil(
      [&] { return FocusWindow(main_window()) == GetDlgItem(main_window(), id::kListen0); }));
  ASSERT_TRUE(PostClose(main_window()));
  EXPECT_TRUE(StaysOpen()) << "the close box ended the window";
  ASSERT_TRUE(PostSysCommand(main_window(), SC_CLOSE));
  EXPECT_TRUE(StaysOpen()) << "Alt+F4 / Close ended the window";
  ASSERT_TRUE(PressKey(main_window(), VK_ESCAPE));
  EXPECT_TRUE(StaysOpen()) << "Escape ended the window";
  ASSERT_TRUE(PressKey(main_window(), VK_RETURN));
  EXPECT_TRUE(StaysOpen()) << "Enter ended the window";

  // "Default" and "Set" do not use the port and stay usable.
  ASSERT_TRUE(Click(main_window(), id::kDefault));
  EXPECT_TRUE(WaitUntil(
      [&] { return SlotTexts(main_window()) == std::vector<std::wstring>(6, kDefaultSlotText); }));
  ASSERT_TRUE(Click(main_window(), id::kSetButtons[5]));
  HWND dialog = WaitForDialog(process_id(), kBpsCaption);
  ASSERT_NE(dialog, nullptr) << "\"Set\" did not open its dialog during the update";
  const std::vector<std::wstring> rates = ListItems(dialog, id::kRateList);
  ASSERT_EQ(rates.size(), 276u);
  ASSERT_TRUE(SelectListItem(dialog, id::kRateList, 275));  // 1000 Kbps
  ASSERT_TRUE(WaitUntil([&] { return ListItems(dialog, id::kSamplePointList).size() == 12; }));
  ASSERT_TRUE(SelectListItem(dialog, id::kSamplePointList, 8));  // 75 %
  ASSERT_TRUE(WaitUntil([&] { return IsControlEnabled(dialog, IDOK); }));
  ASSERT_TRUE(Click(dialog, IDOK));
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(dialog); }));
  EXPECT_TRUE(
      WaitUntil([&] { return ControlText(main_window(), id::kSlots[5]) == L"1000 Kbps,  75 %"; }));

  // A click on a port button does nothing while the worker owns the port.
  ASSERT_TRUE(Click(main_window(), id::kReadCounters));
  // All of that happened during the run.
  EXPECT_TRUE(PortButtonsEnabled(false)) << "the update ended before the checks were done";
  EXPECT_NE(ControlText(main_window(), id::kStatus), kCompleteText);

  ASSERT_TRUE(UpdateEnded(kCompleteText))
      << "status: " << Narrow(ControlText(main_window(), id::kStatus));
  const std::vector<std::string> requests = SimRequests();
  // Every request of the update once, apart from sends of the same request again: each block after
  // the first goes out twice, and on a loaded machine a reply that misses its window sends it once
  // more.
  std::vector<std::string> distinct = requests;
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  EXPECT_EQ(distinct.size(), 29u);
  EXPECT_GE(requests.size(), 29u + (kImageBlocks - 1));
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "03"), 0) << "\"Read\" used the port";
  ExpectNoOtherDialog();

  // Once the update has ended, the close box ends the window as before.
  ASSERT_TRUE(PostClose(main_window()));
  EXPECT_TRUE(WaitForExit()) << "the close box did not end the window after the update";
}

}  // namespace
}  // namespace tarvel::gui_test
