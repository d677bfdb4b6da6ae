// What the wrapper script tells the GUI test driver: where the program under test is, which COM
// ports it has prepared, how to reach the simulator, where screenshots and scratch files go.
#pragma once

#include <string>

namespace tarvel::gui_test {

struct GuiOptions {
  std::wstring tarvel_exe;         // --tarvel-exe=PATH
  std::wstring screenshot_dir;     // --screenshot-dir=PATH
  int sim_com = 0;                 // --sim-com=N: COMN is the simulator's pseudo-terminal
  int missing_com = 0;             // --missing-com=N: COMN leads to no device at all
  unsigned short sim_control = 0;  // --sim-control=PORT: the simulator's control channel
  std::wstring scratch_dir;        // --scratch-dir=PATH: for files the simulator writes for a test
  std::wstring firmware_image;     // --firmware-image=PATH: the image Tarvel.exe carries
};

// Reads the options above from what remains of the command line after GoogleTest took its own;
// false (with `error` set) when one is missing or malformed.
bool ParseGuiOptions(int argc, wchar_t** argv, GuiOptions& options, std::wstring* error);

// The options of this run, set once by main() before any test runs.
const GuiOptions& Options();
void SetOptions(GuiOptions options);

}  // namespace tarvel::gui_test
