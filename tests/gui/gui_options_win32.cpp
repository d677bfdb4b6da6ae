/*
 * Parses the driver's --name=value arguments into a GuiOptions and keeps one copy for the whole
 * run. Parsing fills the caller's object; SetOptions then moves it into the static that Options
 * reads. Empty strings and zeros mark options not given, which is how the final check finds
 * missing ones.
 */
#include "gui_options_win32.h"

#include <cwchar>
#include <string_view>
#include <utility>

namespace tarvel::gui_test {
namespace {

GuiOptions& Stored() {
  static GuiOptions options;
  return options;
}

// Accepts 1 to max in at most six decimal digits, so the sum stays below 1000000 and cannot
// overflow. Zero is refused because it means "not given". With max 256, "70" goes 7, then 70 and
// passes, while "257" fails. The output may be changed even when the result is false.
bool ParseNumber(std::wstring_view text, unsigned long max, unsigned long& value) {
  if (text.empty() || text.size() > 6) {
    return false;
  }
  value = 0;
  for (const wchar_t digit : text) {
    if (digit < L'0' || digit > L'9') {
      return false;
    }
    value = value * 10 + static_cast<unsigned long>(digit - L'0');
  }
  return value > 0 && value <= max;
}

}  // namespace

bool ParseGuiOptions(int argc, wchar_t** argv, GuiOptions& options, std::wstring* error) {
  auto fail = [&](const std::wstring& why) {
    if (error != nullptr) {
      *error = why;
    }
    return false;
  };
  for (int index = 1; index < argc; ++index) {
    const std::wstring_view argument = argv[index];
    // Splits at the first equals sign, so a path may contain more of them. In --sim-com=7 it is at
    // index 9, giving the 7-character name sim-com and the value 7.
    const std::size_t equals = argument.find(L'=');
    if (argument.rfind(L"--", 0) != 0 || equals == std::wstring_view::npos) {
      return fail(L"unknown argument " + std::wstring(argument));
    }
    const std::wstring_view name = argument.substr(2, equals - 2);
    const std::wstring_view value = argument.substr(equals + 1);
    unsigned long number = 0;
    if (name == L"tarvel-exe") {
      options.tarvel_exe = value;
    } else if (name == L"screenshot-dir") {
      options.screenshot_dir = value;
    } else if (name == L"sim-com" && ParseNumber(value, 256, number)) {
      options.sim_com = static_cast<int>(number);
    } else if (name == L"missing-com" && ParseNumber(value, 256, number)) {
      options.missing_com = static_cast<int>(number);
    } else if (name == L"sim-control" && ParseNumber(value, 65535, number)) {
      options.sim_control = static_cast<unsigned short>(number);
    } else if (name == L"scratch-dir") {
      options.scratch_dir = value;
    } else if (name == L"firmware-image") {
      options.firmware_image = value;
    } else {
      return fail(L"bad argument " + std::wstring(argument));
    }
  }
  // Also catches a path option given with nothing after the equals sign, since it leaves the
  // string empty.
  if (options.tarvel_exe.empty() || options.screenshot_dir.empty() || options.sim_com == 0 ||
      options.missing_com == 0 || options.sim_control == 0 || options.scratch_dir.empty() ||
      options.firmware_image.empty()) {
    return fail(
        L"usage: tarvel_gui_tests [gtest flags] --tarvel-exe=PATH --screenshot-dir=PATH "
        L"--sim-com=N --missing-com=N --sim-control=PORT --scratch-dir=PATH "
        L"--firmware-image=PATH");
  }
  return true;
}

const GuiOptions& Options() {
  return Stored();
}

void SetOptions(GuiOptions options) {
  Stored() = std::move(options);
}

}  // namespace tarvel::gui_test
