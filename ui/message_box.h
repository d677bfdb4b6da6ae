// Message boxes with the application's name (the executable's file name without its extension)
// as caption.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace tarvel::ui {

// The executable's file name without folder and extension ("Tarvel" for C:\x\Tarvel.exe).
std::wstring ApplicationName();

// MessageBoxW with the application's name as caption. Returns the button pressed (IDOK, ...),
// 0 when the box could not be shown.
int ShowMessageBox(HWND owner, std::wstring_view text, UINT type = MB_OK | MB_ICONEXCLAMATION);

// The system's description of an error code (an HRESULT or a Win32 error), without the line
// break at its end; a generic text naming the code in hexadecimal when the system has none.
std::wstring ErrorDescription(HRESULT code);

// Reports a failed operation as the system describes its error code, with the stop icon.
void ReportError(HWND owner, HRESULT code);

}  // namespace tarvel::ui
