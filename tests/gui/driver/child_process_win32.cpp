/*
 * Starts a program with CreateProcessW and keeps its process handle for as long as the test needs
 * it. Start hands back an owner object, or nothing on failure. Waiting, the running check and the
 * clean-up in the destructor all rest on one wait on that handle.
 */
#include "child_process_win32.h"

#include <vector>

#include "win32_error_win32.h"

namespace tarvel::gui_test {

std::optional<ChildProcess> ChildProcess::Start(const std::wstring& executable,
                                                std::wstring* error) {
  // CreateProcessW may write into the command line, so it gets its own buffer.
  std::wstring quoted = L"\"" + executable + L"\"";
  std::vector<wchar_t> command_line(quoted.begin(), quoted.end());
  command_line.push_back(L'\0');
  std::wstring folder = executable;
  // "C:\a\b.exe" gives "C:\a"; a bare file name gives an empty folder, and the child then inherits
  // the current directory.
  const std::size_t slash = folder.find_last_of(L"\\/");
  folder = slash == std::wstring::npos ? std::wstring{} : folder.substr(0, slash);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(executable.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      folder.empty() ? nullptr : folder.c_str(), &startup, &info)) {
    if (error != nullptr) {
      *error = L"CreateProcessW(" + executable + L"): " + DescribeLastError();
    }
    return std::nullopt;
  }
  // Takes ownership of the unused thread handle so that it does not leak.
  UniqueHandle thread(info.hThread);
  return ChildProcess(UniqueHandle(info.hProcess), info.dwProcessId);
}

ChildProcess::~ChildProcess() {
  if (process_.valid() && IsRunning()) {
    Terminate();
  }
}

bool ChildProcess::WaitForExit(Milliseconds timeout) const {
  return WaitForSingleObject(process_.get(), static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0;
}

std::optional<DWORD> ChildProcess::ExitCode() const {
  DWORD code = 0;
  if (!GetExitCodeProcess(process_.get(), &code) || code == STILL_ACTIVE) {
    return std::nullopt;
  }
  return code;
}

void ChildProcess::Terminate() {
  // TerminateProcess returns before the process is gone, hence the bounded wait.
  if (TerminateProcess(process_.get(), 1)) {
    WaitForExit(kDefaultWait);
  }
}

}  // namespace tarvel::gui_test
