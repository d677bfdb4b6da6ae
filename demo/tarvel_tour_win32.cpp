// A short tour of Tarvel.exe for someone without a display: it starts the program, opens the
// first port of the list, reads the version and the counters, loads the configuration, opens the
// bit-rate selection dialog on 1000 Kbps, and takes a screenshot after each step, each of the
// window once it has painted completely (the tour fails when it cannot get one). It drives the
// program with the GUI tests' driver library, so it clicks what an operator clicks.
//
//   tarvel_tour.exe --tarvel-exe=PATH --screenshot-dir=DIR
//
// Runs inside a wine virtual desktop, which does not hand the exit code back: the last line of
// DIR\tour.log is "passed" or "failed".
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "driver/child_process_win32.h"
#include "driver/control_win32.h"
#include "driver/screenshot_win32.h"
#include "driver/wait_win32.h"
#include "driver/window_search_win32.h"
#include "tarvel_ids_win32.h"

namespace {

using namespace tarvel::gui_test;

constexpr wchar_t kChosenRate[] = L"1000 Kbps";

std::string Narrow(std::wstring_view text) {
  std::string narrow;
  for (const wchar_t character : text) {
    narrow += character < 0x80 ? static_cast<char>(character) : '?';
  }
  return narrow;
}

class Tour {
 public:
  Tour(std::wstring tarvel_exe, std::filesystem::path screenshot_dir)
      : tarvel_exe_(std::move(tarvel_exe)),
        screenshot_dir_(std::move(screenshot_dir)),
        log_(screenshot_dir_ / "tour.log", std::ios::binary) {}

  bool Run() {
    if (!log_) {
      return false;
    }
    const bool passed =
        Start() && OpenPort() &&
        Read(id::kReadVersion, "Read F/W version", id::kVersion, "version", "3-version") &&
        Read(id::kReadCounters, "Read", id::kCounters[0], "first counter", "4-counters") &&
        LoadConfiguration() && ShowBitRateDialog() && Finish();
    if (process_ && process_->IsRunning()) {
      process_->Terminate();
    }
    Log(passed ? "passed" : "failed");
    return passed;
  }

 private:
  bool Start() {
    std::wstring error;
    process_ = ChildProcess::Start(tarvel_exe_, &error);
    if (!process_) {
      return Fail("cannot start Tarvel.exe: " + Narrow(error));
    }
    window_ = WaitForDialog(process_->id(), kMainCaption);
    if (window_ == nullptr) {
      return Fail("the main window did not appear");
    }
    if (!WaitUntil([&] { return !ControlText(window_, id::kSlots[0]).empty(); })) {
      return Fail("the main window did not fill its slots");
    }
    return Step("started", "1-start");
  }

  bool OpenPort() {
    const auto ports = ComboItems(window_, id::kPortList);
    if (ports.empty()) {
      return Fail("the port list is empty");
    }
    Log("ports: " + Narrow(ports.front()) + (ports.size() > 1 ? " (first of several)" : ""));
    if (!SelectComboItem(window_, id::kPortList, 0) || !Click(window_, id::kOpen)) {
      return Fail("cannot click Open");
    }
    if (!WaitUntil([&] { return IsControlEnabled(window_, id::kClose) || Box(); })) {
      return Fail("the port neither opened nor reported a failure");
    }
    if (Box()) {
      return Fail("Open: " + DismissBox());
    }
    return Step("port " + Narrow(ports.front()) + " open", "2-open");
  }

  // Clicks a read button and waits for its box to fill, or for a failure box.
  bool Read(int button, const char* button_text, int shown_in, const std::string& what,
            const char* picture) {
    Click(window_, button);
    if (!WaitUntil([&] { return !ControlText(window_, shown_in).empty() || Box(); })) {
      return Fail(std::string(button_text) + ": nothing shown");
    }
    if (Box()) {
      return Fail(std::string(button_text) + ": " + DismissBox());
    }
    return Step(what + ": " + Narrow(ControlText(window_, shown_in)), picture);
  }

  bool LoadConfiguration() {
    const std::wstring before = ControlText(window_, id::kSlots[0]);
    Click(window_, id::kLoad);
    // A successful "Load" shows no box; its effect is the slots' texts, which may not change
    // when the device holds what the window shows already, so give a failure box time to show.
    if (WaitUntil([&] { return Box(); }, Milliseconds{1500})) {
      return Fail("Load: " + DismissBox());
    }
    return Step("slot 1: " + Narrow(ControlText(window_, id::kSlots[0])) +
                    (ControlText(window_, id::kSlots[0]) == before ? " (unchanged)" : ""),
                "5-loaded");
  }

  bool ShowBitRateDialog() {
    Click(window_, id::kSetButtons[0]);
    HWND dialog = WaitForDialog(process_->id(), kBpsCaption);
    if (dialog == nullptr) {
      return Fail("the bit-rate dialog did not appear");
    }
    const auto rates = ListItems(dialog, id::kRateList);
    const auto chosen = std::find(rates.begin(), rates.end(), kChosenRate);
    if (chosen == rates.end()) {
      return Fail("no " + Narrow(kChosenRate) + " among the rates offered");
    }
    SelectListItem(dialog, id::kRateList, static_cast<int>(chosen - rates.begin()));
    if (!WaitUntil([&] { return !ListItems(dialog, id::kSamplePointList).empty(); })) {
      return Fail("no sample points offered for " + Narrow(kChosenRate));
    }
    Log(std::to_string(rates.size()) + " rates offered");
    if (!Shot(dialog, "6-bit-rate-dialog")) {
      return false;
    }
    PostCommand(dialog, IDCANCEL);
    if (!WaitUntil([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); })) {
      return Fail("the bit-rate dialog did not close");
    }
    return true;
  }

  bool Finish() {
    Click(window_, id::kClose);
    WaitUntil([&] { return !IsControlEnabled(window_, id::kClose); });
    PostClose(window_);
    if (!process_->WaitForExit(kDefaultWait)) {
      return Fail("Tarvel.exe did not end");
    }
    Log("closed");
    return true;
  }

  bool Box() const { return FindMessageBox(process_->id()).has_value(); }

  // The text of the message box on screen, after its picture is taken and it is dismissed.
  std::string DismissBox() {
    const auto box = FindMessageBox(process_->id());
    if (!box) {
      return "no box";
    }
    Shot(box->window, "failure-box");
    PostCommand(box->window, IDOK);
    return Narrow(box->text);
  }

  bool Step(const std::string& what, const char* picture) {
    Log(what);
    return Shot(window_, picture);
  }

  bool Shot(HWND window, const char* name) {
    std::wstring error;
    const auto path = screenshot_dir_ / (std::string(name) + ".bmp");
    if (!SaveWindowScreenshot(window, path.wstring(), &error)) {
      return Fail(std::string("no finished picture for ") + name + ": " + Narrow(error));
    }
    return true;
  }

  bool Fail(const std::string& why) {
    Log("error: " + why);
    return false;
  }

  void Log(const std::string& line) { log_ << line << '\n' << std::flush; }

  std::wstring tarvel_exe_;
  std::filesystem::path screenshot_dir_;
  std::ofstream log_;
  std::optional<ChildProcess> process_;
  HWND window_ = nullptr;
};

std::optional<std::wstring> Option(int argc, wchar_t** argv, std::wstring_view name) {
  for (int index = 1; index < argc; ++index) {
    const std::wstring_view argument = argv[index];
    if (argument.size() > name.size() && argument.substr(0, name.size()) == name &&
        argument[name.size()] == L'=') {
      return std::wstring(argument.substr(name.size() + 1));
    }
  }
  return std::nullopt;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const auto tarvel_exe = Option(argc, argv, L"--tarvel-exe");
  const auto screenshot_dir = Option(argc, argv, L"--screenshot-dir");
  if (!tarvel_exe || !screenshot_dir) {
    fwprintf(stderr, L"usage: tarvel_tour --tarvel-exe=PATH --screenshot-dir=DIR\n");
    return 2;
  }
  std::error_code error;
  std::filesystem::create_directories(*screenshot_dir, error);
  Tour tour(*tarvel_exe, *screenshot_dir);
  return tour.Run() ? 0 : 1;
}
