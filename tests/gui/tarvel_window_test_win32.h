// The fixture of the GUI tests: one Tarvel.exe per test, started with a port list chosen by the
// test, ended (at the latest) when the test ends.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "driver/child_process_win32.h"
#include "driver/serial_comm_win32.h"
#include "driver/sim_control_win32.h"
#include "driver/window_search_win32.h"

namespace tarvel::gui_test {

// ASCII for failure messages (other characters become '?').
std::string Narrow(const std::wstring& text);

class TarvelWindowTest : public testing::Test {
 protected:
  void TearDown() override;

  // Sets the system's port list to `ports`, starts Tarvel.exe and waits for its main window.
  // Fails fatally (use ASSERT_NO_FATAL_FAILURE) when the window does not come.
  void Launch(const SerialCommEntries& ports);
  // Writes the system's port list (for a later "Research").
  void SetPorts(const SerialCommEntries& ports);
  // Launch with the simulator's port alone, "Open" it and reset the simulator, so that its
  // request record starts empty.
  void LaunchWithSimPortOpen();

  // Port list entries: the simulator's COM port, and one that leads to no device.
  static SerialCommEntries::value_type SimPort(const wchar_t* value_name = L"\\Device\\TarvelSim");
  static SerialCommEntries::value_type MissingPort(
      const wchar_t* value_name = L"\\Device\\TarvelMissing");
  static std::wstring ComName(int number);

  DWORD process_id() const { return process_->id(); }
  HWND main_window() const { return main_window_; }
  ChildProcess& process() { return *process_; }
  // Whether Tarvel.exe has ended within `timeout`.
  bool WaitForExit(Milliseconds timeout = kDefaultWait) { return process_->WaitForExit(timeout); }

  // The simulator's control channel (connected on first use, reset for each test).
  SimControl& Sim();
  // The request payloads the simulator received since its last reset, in upper-case hex.
  std::vector<std::string> SimRequests();

  // A file in the run's scratch folder, by the name the driver opens it with and the one the
  // simulator (a Linux program) does.
  struct ScratchFile {
    std::wstring windows_path;
    std::string sim_path;
  };
  static ScratchFile Scratch(const std::wstring& name);

  // Saves what the screen shows of `window` as <screenshot dir>/<name>.bmp (the wrapper script
  // turns it into PNG). A failure to save fails the test.
  void Screenshot(HWND window, const std::wstring& name);
  void DesktopScreenshot(const std::wstring& name);

  // Waits for a message box of Tarvel.exe; fails the test when none comes.
  std::optional<MessageBoxView> ExpectMessageBox();
  // Checks that a message box shows the system icon `expected` and not `other` (IDI_WARNING,
  // IDI_ERROR), waiting for the box to be painted.
  void ExpectBoxIcon(HWND box, LPCWSTR expected, LPCWSTR other);
  // Presses `button` of a message box or dialog and waits until it has gone.
  void Dismiss(HWND box, int button = IDOK);
  // Checks that no message box or second dialog is open.
  void ExpectNoOtherDialog();

  // The enabling of the state table: port closed, or port open.
  void ExpectPortClosedState();
  void ExpectPortOpenState();
  // Waits until the enabling shows the port open (after a click on "Open").
  bool WaitForPortOpenState();

 private:
  std::optional<ChildProcess> process_;
  std::optional<SimControl> sim_;
  HWND main_window_ = nullptr;
};

}  // namespace tarvel::gui_test
