/*
 * Appends single lines to a record file and reads such a file back whole, so that threads and
 * other processes that take the same locks never see half an append. Writing takes the process
 * mutex, then an exclusive lock on the file, looks at the last byte, writes, flushes and unlocks;
 * reading takes a shared lock over the same range. Each Windows error is turned into text before a
 * later system call can replace it.
 */
#include <windows.h>

#include <algorithm>
#include <mutex>

#include "base/unique_handle_win32.h"
#include "operations/record_file.h"

namespace tarvel {
namespace {

// Two passes: the first call only counts the UTF-16 units, the second fills a string of that size.
// Empty or invalid UTF-8 text gives an empty string, so the open that follows fails instead of
// reaching some other path.
std::wstring Wide(const std::string& text) {
  const int length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                           static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0) {
    return {};
  }
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        wide.data(), length);
  return wide;
}

std::string SystemError(const std::string& what, DWORD code) {
  char text[512];
  DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, 0, text, sizeof text, nullptr);
  // System messages end in a period and a line break; both go, because callers put more text
  // behind the message.
  while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' ||
                        text[length - 1] == '.' || text[length - 1] == ' ')) {
    --length;
  }
  return what + ": " +
         (length > 0 ? std::string(text, length) : "system error " + std::to_string(code));
}

// One mutex for the whole process, whatever the path, so appends to different files also wait for
// each other.
std::mutex& ProcessLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

Outcome<RecordAppended, std::string> AppendRecordLine(const std::string& path,
                                                      std::string_view line) {
  const std::lock_guard<std::mutex> in_process(ProcessLock());
  // FILE_APPEND_DATA without FILE_WRITE_DATA: every write goes to the end of the file.
  const UniqueHandle file(::CreateFileW(Wide(path).c_str(), FILE_APPEND_DATA | GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    return SystemError("cannot open " + path, ::GetLastError());
  }
  OVERLAPPED whole{};
  // Without LOCKFILE_FAIL_IMMEDIATELY this waits for another holder. The range reaches past the
  // end of the file, so it also covers the bytes about to be added.
  if (!::LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
    return SystemError("cannot lock " + path, ::GetLastError());
  }
  // The system's error of the step that failed, taken before the unlock can set another.
  const auto failed = [&file](const std::string& what) {
    const DWORD code = ::GetLastError();
    OVERLAPPED range{};
    ::UnlockFileEx(file.get(), 0, MAXDWORD, MAXDWORD, &range);
    return SystemError(what, code);
  };
  RecordAppended appended;
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file.get(), &size)) {
    return failed("cannot read " + path);
  }
  if (size.QuadPart > 0) {
    OVERLAPPED at{};
    const ULONGLONG last = static_cast<ULONGLONG>(size.QuadPart) - 1;
    // The offset goes in two 32-bit halves: a file of 4294967297 bytes has its last byte at
    // 4294967296, which is Offset 0 and OffsetHigh 1.
    at.Offset = static_cast<DWORD>(last);
    at.OffsetHigh = static_cast<DWORD>(last >> 32);
    char byte = '\n';
    DWORD read = 0;
    if (!::ReadFile(file.get(), &byte, 1, &read, &at) || read != 1) {
      return failed("cannot read " + path);
    }
    appended.closed_torn_line = byte != '\n';
  }
  // The newline that closes a torn line and the record in one write.
  const std::size_t skip = appended.closed_torn_line ? 1 : 0;
  // Filled with newlines and then overwritten from skip on, so a torn file gets a leading newline:
  // "abc\n" becomes the five bytes "\nabc\n". The line must bring its own closing newline.
  std::string bytes(line.size() + skip, '\n');
  std::copy(line.begin(), line.end(), bytes.begin() + static_cast<std::ptrdiff_t>(skip));
  DWORD wrote = 0;
  if (!::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr) ||
      wrote != bytes.size()) {
    return failed("cannot write " + path);
  }
  // Success is reported only after the flush, so a caller told of an append can count on it having
  // been handed to the disk.
  if (!::FlushFileBuffers(file.get())) {
    return failed("cannot flush " + path + " to the disk");
  }
  OVERLAPPED range{};
  ::UnlockFileEx(file.get(), 0, MAXDWORD, MAXDWORD, &range);
  return appended;
}

Outcome<std::string, std::string> ReadRecordFile(const std::string& path) {
  const std::string what = "cannot read record file " + path;
  const UniqueHandle file(::CreateFileW(Wide(path).c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    // Success and failure are both strings here, so FailWith marks which one is meant. A missing
    // file ends here too, as OPEN_EXISTING does not create it.
    return FailWith(SystemError(what, ::GetLastError()));
  }
  // Shared: it waits for an append's exclusive lock of the whole range to end.
  OVERLAPPED whole{};
  if (!::LockFileEx(file.get(), 0, 0, MAXDWORD, MAXDWORD, &whole)) {
    return FailWith(SystemError(what, ::GetLastError()));
  }
  std::string text;
  char buffer[65536];
  DWORD got = 0;
  BOOL read = FALSE;
  while ((read = ::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) && got > 0) {
    text.append(buffer, got);
  }
  // The loop ends at the end of the file (success with 0 bytes) or on an error. The code is kept
  // before the unlock, and on an error the text read so far is dropped.
  const DWORD code = read ? ERROR_SUCCESS : ::GetLastError();
  OVERLAPPED range{};
  ::UnlockFileEx(file.get(), 0, MAXDWORD, MAXDWORD, &range);
  if (code != ERROR_SUCCESS) {
    return FailWith(SystemError(what, code));
  }
  return text;
}

}  // namespace tarvel
