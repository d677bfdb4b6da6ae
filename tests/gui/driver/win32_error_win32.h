// Readable descriptions of Win32 error codes for test failure messages.
#pragma once

#include <windows.h>

#include <string>

namespace tarvel::gui_test {

// The system's own text for `code` (for example 0x80070057), trailing line breaks removed.
std::wstring SystemMessage(DWORD code);
// SystemMessage with the code in hex after it, for failure messages.
std::wstring DescribeError(DWORD code);
std::wstring DescribeLastError();

}  // namespace tarvel::gui_test
