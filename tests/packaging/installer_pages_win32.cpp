// Takes the installer through its pages as a person does, clicking Next, with a picture of each
// page, and checks what each page offers: the folder under Program Files, the PATH check box off
// until clicked. The check box is clicked on, so the install it ends with has the PATH entry.
//   installer_pages.exe --installer=SETUP.exe --caption=TEXT --folder=C:\...
//                       --screenshot-dir=DIR --result-file=FILE
// The script runs it in a wine virtual desktop, which does not hand the exit code back: the
// verdict ("passed", or "failed: why") goes to the result file.
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "driver/child_process_win32.h"
#include "driver/control_win32.h"
#include "driver/screenshot_win32.h"
#include "driver/wait_win32.h"
#include "driver/window_search_win32.h"

namespace tarvel::gui_test {
namespace {

// The button ids of NSIS's outer dialog, and the folder box of its directory page.
constexpr int kNextButton = 1;
constexpr int kFolderBox = 1019;
constexpr Milliseconds kPageWait{30000};

BOOL CALLBACK CollectText(HWND window, LPARAM texts) {
  if (IsWindowVisible(window)) {
    *reinterpret_cast<std::wstring*>(texts) += WindowText(window) + L"\n";
  }
  return TRUE;
}

// Every visible text of the window and its controls, the inner page's included.
std::wstring PageTexts(HWND window) {
  std::wstring texts = WindowText(window) + L"\n";
  EnumChildWindows(window, CollectText, reinterpret_cast<LPARAM>(&texts));
  return texts;
}

// The page dialog inside NSIS's outer window.
HWND InnerPage(HWND window) {
  return FindWindowExW(window, nullptr, kDialogClass, nullptr);
}

struct Failure {
  std::wstring why;
};

class Walk {
 public:
  explicit Walk(std::map<std::wstring, std::wstring> options) : options_(std::move(options)) {}

  void Run() {
    std::wstring error;
    auto process = ChildProcess::Start(options_[L"installer"], &error);
    if (!process) {
      throw Failure{error};
    }
    window_ = WaitForDialog(process->id(), options_[L"caption"], kPageWait);
    if (window_ == nullptr) {
      throw Failure{L"no window captioned \"" + options_[L"caption"] + L"\""};
    }

    Page(L"01-welcome", L"Welcome to");
    Next();

    Page(L"02-folder", L"Choose Install Location");
    const std::wstring folder = ControlText(InnerPage(window_), kFolderBox);
    if (folder != options_[L"folder"]) {
      throw Failure{L"the folder page offers \"" + folder + L"\", not \"" + options_[L"folder"] +
                    L"\""};
    }
    Next();

    Page(L"03-path-option", L"Command-line tool");
    const int box = PathCheckBox();
    if (CheckState(InnerPage(window_), box) != BST_UNCHECKED) {
      throw Failure{L"the PATH check box is on before anyone clicked it"};
    }
    Click(InnerPage(window_), box);
    if (!WaitUntil([&] { return CheckState(InnerPage(window_), box) == BST_CHECKED; })) {
      throw Failure{L"the PATH check box did not turn on when clicked"};
    }
    Picture(L"04-path-option-on");
    if (ControlText(window_, kNextButton) != L"&Install") {
      throw Failure{L"the last page before installing offers \"" +
                    ControlText(window_, kNextButton) + L"\", not Install"};
    }
    Next();

    Page(L"05-installed", L"Installation Complete");
    if (!WaitUntil([&] { return IsControlEnabled(window_, kNextButton); }, kPageWait)) {
      throw Failure{L"Next stays disabled after the install"};
    }
    Next();

    Page(L"06-finish", L"Completing");
    Click(window_, kNextButton);
    if (!process->WaitForExit(kPageWait)) {
      throw Failure{L"the installer did not end after Finish"};
    }
    if (process->ExitCode() != 0u) {
      throw Failure{L"the installer ended with " +
                    std::to_wstring(process->ExitCode().value_or(0))};
    }
  }

 private:
  // Waits for the page that shows `text`, then takes its picture.
  void Page(const std::wstring& name, const std::wstring& text) {
    if (!WaitUntil([&] { return PageTexts(window_).find(text) != std::wstring::npos; },
                   kPageWait)) {
      throw Failure{L"page " + name + L": no \"" + text + L"\" in:\n" + PageTexts(window_)};
    }
    Picture(name);
  }

  void Picture(const std::wstring& name) {
    std::wstring error;
    const std::wstring path = options_[L"screenshot-dir"] + L"\\" + name + L".bmp";
    if (!SaveWindowScreenshot(window_, path, &error)) {
      throw Failure{L"picture " + name + L": " + error};
    }
  }

  void Next() {
    if (!WaitUntil([&] { return IsControlEnabled(window_, kNextButton); })) {
      throw Failure{L"Next is disabled"};
    }
    Click(window_, kNextButton);
  }

  int PathCheckBox() {
    for (const ChildControl& control : ChildControls(InnerPage(window_))) {
      if (control.text.find(L"to the PATH") != std::wstring::npos) {
        return control.id;
      }
    }
    throw Failure{L"no PATH check box on:\n" + PageTexts(window_)};
  }

  std::map<std::wstring, std::wstring> options_;
  HWND window_ = nullptr;
};

}  // namespace
}  // namespace tarvel::gui_test

int wmain(int argc, wchar_t** argv) {
  std::map<std::wstring, std::wstring> options;
  for (int index = 1; index < argc; ++index) {
    const std::wstring_view argument = argv[index];
    const std::size_t equals = argument.find(L'=');
    if (argument.rfind(L"--", 0) != 0 || equals == std::wstring_view::npos) {
      std::fwprintf(stderr, L"installer_pages: unexpected argument %ls\n", argv[index]);
      return 2;
    }
    options[std::wstring(argument.substr(2, equals - 2))] = argument.substr(equals + 1);
  }
  for (const wchar_t* required :
       {L"installer", L"caption", L"folder", L"screenshot-dir", L"result-file"}) {
    if (options[required].empty()) {
      std::fwprintf(stderr, L"installer_pages: --%ls= is required\n", required);
      return 2;
    }
  }
  std::wstring verdict = L"passed";
  try {
    tarvel::gui_test::Walk(options).Run();
  } catch (const tarvel::gui_test::Failure& failure) {
    verdict = L"failed: " + failure.why;
  }
  std::fwprintf(stderr, L"installer_pages: %ls\n", verdict.c_str());
  std::wofstream(std::filesystem::path(options[L"result-file"])) << verdict << L"\n";
  return verdict == L"passed" ? 0 : 1;
}
