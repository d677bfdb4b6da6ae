/*
 * Drives a running program from outside through its real window, for the tests built on this
 * fixture. Launch writes the port list, starts the process and stores its main window handle,
 * which the later checks and clicks work on, so it has to come first. The simulator is reached
 * over a separate channel that Sim opens when a test first needs it. Outcomes are reported as
 * gtest failures, and a fatal one leaves just the helper it occurs in, so callers wrap such
 * helpers in ASSERT_NO_FATAL_FAILURE to stop as well.
 */
#include "tarvel_window_test_win32.h"

#include <stdexcept>
#include <string>

#include "driver/control_win32.h"
#include "driver/icon_match_win32.h"
#include "driver/screenshot_win32.h"
#include "gui_options_win32.h"
#include "tarvel_ids_win32.h"

namespace tarvel::gui_test {
// One char comes out per wchar_t, so with Windows' 16-bit wchar_t a character stored as a
// surrogate pair gives two question marks.
std::string Narrow(const std::wstring& text) {
  std::string narrow;
  for (const wchar_t character : text) {
    narrow += character < 0x80 ? static_cast<char>(character) : '?';
  }
  return narrow;
}

void TarvelWindowTest::TearDown() {
  // The process is empty when a test never launched or the start failed, so that is tested before
  // asking whether it runs.
  if (process_ && process_->IsRunning()) {
    process_->Terminate();
  }
}

void TarvelWindowTest::SetPorts(const SerialCommEntries& ports) {
  std::wstring error;
  ASSERT_TRUE(SetSerialComm(ports, &error)) << Narrow(error);
}

void TarvelWindowTest::Launch(const SerialCommEntries& ports) {
  // Written before the start because the tests expect these ports in the list as the window comes
  // up, with no "Research" click.
  ASSERT_NO_FATAL_FAILURE(SetPorts(ports));
  std::wstring error;
  process_ = ChildProcess::Start(Options().tarvel_exe, &error);
  // Wine on a loaded machine now and then fails CreateProcess with ERROR_INTERNAL_ERROR before
  // the program runs at all (seen once here); a second start tells that apart from a
  // program that cannot start.
  if (!process_ && error.find(L"0x0000054F") != std::wstring::npos) {
    Sleep(500);
    error.clear();
    process_ = ChildProcess::Start(Options().tarvel_exe, &error);
  }
  ASSERT_TRUE(process_.has_value()) << Narrow(error);
  main_window_ = WaitForDialog(process_->id(), kMainCaption);
  ASSERT_NE(main_window_, nullptr) << "no window captioned \"" << Narrow(kMainCaption) << "\"";
  // The window is visible before WM_INITDIALOG's work shows in it only if the start-up sequence
  // is broken; waiting for the first slot's text makes sure the sequence has run.
  EXPECT_TRUE(WaitUntil([&] { return !ControlText(main_window_, id::kSlots[0]).empty(); }))
      << "the start-up sequence did not fill the slots";
}

void TarvelWindowTest::LaunchWithSimPortOpen() {
  ASSERT_NO_FATAL_FAILURE(Launch({SimPort()}));
  ASSERT_TRUE(Click(main_window_, id::kOpen));
  ASSERT_TRUE(WaitForPortOpenState()) << "the port did not open";
  // Sim resets only when it connects. A channel opened earlier in the test needs this reset to
  // drop whatever was recorded up to the opening of the port.
  ASSERT_TRUE(Sim().Ok("reset"));
}

SerialCommEntries::value_type TarvelWindowTest::SimPort(const wchar_t* value_name) {
  return {value_name, ComName(Options().sim_com)};
}

SerialCommEntries::value_type TarvelWindowTest::MissingPort(const wchar_t* value_name) {
  return {value_name, ComName(Options().missing_com)};
}

std::wstring TarvelWindowTest::ComName(int number) {
  return L"COM" + std::to_wstring(number);
}

SimControl& TarvelWindowTest::Sim() {
  // gtest builds a new fixture object for each test, so the channel is made at most once per test
  // and never carried into the next.
  if (!sim_) {
    std::string error;
    sim_ = SimControl::Connect(Options().sim_control, &error);
    if (!sim_) {
      ADD_FAILURE() << error;
      // A channel that answers nothing makes every later check on it fail, not crash.
      throw std::runtime_error(error);
    }
    EXPECT_TRUE(sim_->Ok("reset")) << "the simulator refused \"reset\"";
  }
  return *sim_;
}

std::vector<std::string> TarvelWindowTest::SimRequests() {
  auto requests = Sim().MultiLineCommand("requests");
  EXPECT_TRUE(requests.has_value()) << "the simulator did not list its requests";
  std::vector<std::string> upper = requests.value_or(std::vector<std::string>{});
  for (std::string& request : upper) {
    for (char& c : request) {
      // Digits and other characters pass unchanged, so "3d" becomes "3D" and tests can compare
      // against upper-case literals.
      c = (c >= 'a' && c <= 'f') ? static_cast<char>(c - 'a' + 'A') : c;
    }
  }
  return upper;
}

// Only builds the two names and creates no file. With a scratch folder of Z:\tmp\run,
// "received.bin" gives the simulator /tmp/run/received.bin.
TarvelWindowTest::ScratchFile TarvelWindowTest::Scratch(const std::wstring& name) {
  ScratchFile file{Options().scratch_dir + L"\\" + name, {}};
  // The wrapper script names its folders on wine's drive Z:, which is the Linux root.
  std::wstring path = file.windows_path;
  if (path.size() >= 2 && (path[0] == L'Z' || path[0] == L'z') && path[1] == L':') {
    path.erase(0, 2);
  }
  for (const wchar_t c : path) {
    file.sim_path.push_back(c == L'\\' ? '/' : static_cast<char>(c));
  }
  return file;
}

void TarvelWindowTest::Screenshot(HWND window, const std::wstring& name) {
  std::wstring error;
  EXPECT_TRUE(
      SaveWindowScreenshot(window, Options().screenshot_dir + L"\\" + name + L".bmp", &error))
      << Narrow(error);
}

void TarvelWindowTest::DesktopScreenshot(const std::wstring& name) {
  std::wstring error;
  EXPECT_TRUE(SaveDesktopScreenshot(Options().screenshot_dir + L"\\" + name + L".bmp", &error))
      << Narrow(error);
}

// The failure is not fatal and the result is then empty, so callers must check it before using the
// box.
std::optional<MessageBoxView> TarvelWindowTest::ExpectMessageBox() {
  auto box = WaitForMessageBox(process_id());
  EXPECT_TRUE(box.has_value()) << "no message box appeared";
  return box;
}

void TarvelWindowTest::ExpectBoxIcon(HWND box, LPCWSTR expected, LPCWSTR other) {
  HWND icon = FindIconControl(box);
  ASSERT_NE(icon, nullptr) << "the box shows no icon";
  // Drawn the same way here and there, the right icon matches nearly pixel for pixel.
  constexpr double kSameIcon = 0.02;
  // The gap between the two limits gives the match its meaning: if the other icon also came out
  // close, a small difference to the expected one would prove nothing.
  constexpr double kOtherIcon = 0.2;
  std::wstring error;
  std::optional<double> difference;
  // The wait's own result is ignored. The last difference measured stays in the variable, so the
  // checks below can tell an icon that could not be compared from one that differs, say by 0.05.
  WaitUntil([&] {
    difference = IconDifference(icon, expected, &error);
    return difference && *difference <= kSameIcon;
  });
  ASSERT_TRUE(difference.has_value()) << Narrow(error);
  EXPECT_LE(*difference, kSameIcon) << "the box does not show the expected icon";
  const auto to_other = IconDifference(icon, other, &error);
  ASSERT_TRUE(to_other.has_value()) << Narrow(error);
  EXPECT_GE(*to_other, kOtherIcon) << "the icons cannot be told apart";
}

void TarvelWindowTest::Dismiss(HWND box, int button) {
  ASSERT_TRUE(PostCommand(box, button));
  // A box that is hidden but not yet destroyed counts as gone too.
  EXPECT_TRUE(WaitUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); }))
      << "the box stayed open";
}

void TarvelWindowTest::ExpectNoOtherDialog() {
  // Looks once without waiting, so call it after the action under test has settled. Each window
  // found adds its own failure.
  for (HWND other : OtherDialogs(process_id(), main_window_)) {
    ADD_FAILURE() << "unexpected window \"" << Narrow(WindowText(other)) << "\": \""
                  << Narrow(ControlText(other, kMessageBoxTextId)) << "\"";
  }
}

// Both groups are checked, since a control left enabled is as wrong as one left disabled. The
// state is read at once, without waiting.
void TarvelWindowTest::ExpectPortClosedState() {
  for (const int control : kClosedStateControls) {
    EXPECT_TRUE(IsControlEnabled(main_window_, control)) << "control " << control;
  }
  for (const int control : kOpenStateControls) {
    EXPECT_FALSE(IsControlEnabled(main_window_, control)) << "control " << control;
  }
}

void TarvelWindowTest::ExpectPortOpenState() {
  for (const int control : kClosedStateControls) {
    EXPECT_FALSE(IsControlEnabled(main_window_, control)) << "control " << control;
  }
  for (const int control : kOpenStateControls) {
    EXPECT_TRUE(IsControlEnabled(main_window_, control)) << "control " << control;
  }
}

// Returns false on timeout and records no failure, leaving that to the caller.
bool TarvelWindowTest::WaitForPortOpenState() {
  // The last control the "Open" handler enables.
  return WaitUntil([&] { return IsControlEnabled(main_window_, id::kUpdate); });
}

}  // namespace tarvel::gui_test
