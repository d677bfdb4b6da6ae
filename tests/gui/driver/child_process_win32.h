// The program under test, started by the driver: owns its process handle and makes sure the
// process does not outlive the test that started it.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "base/unique_handle_win32.h"
#include "wait_win32.h"

namespace tarvel::gui_test {

class ChildProcess {
 public:
  // Starts `executable` (no arguments) in its own folder. On failure returns nothing and, when
  // `error` is given, says why.
  static std::optional<ChildProcess> Start(const std::wstring& executable, std::wstring* error);

  ChildProcess(ChildProcess&&) noexcept = default;
  ChildProcess& operator=(ChildProcess&&) noexcept = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // Ends the process if it still runs, so that a failed test leaves nothing behind.
  ~ChildProcess();

  DWORD id() const { return id_; }
  // Whether the process has ended, waiting at most `timeout` for it.
  bool WaitForExit(Milliseconds timeout) const;
  bool IsRunning() const { return !WaitForExit(Milliseconds{0}); }
  // The exit code once the process has ended.
  std::optional<DWORD> ExitCode() const;
  void Terminate();

 private:
  ChildProcess(UniqueHandle process, DWORD id) : process_(std::move(process)), id_(id) {}

  UniqueHandle process_;
  DWORD id_ = 0;
};

}  // namespace tarvel::gui_test
