// Screenshots for a person to look at: what the screen shows inside a window's rectangle once the
// window has painted completely (a box over the window is in the picture too), or the whole
// desktop once it holds still, saved as a BMP.
#pragma once

#include <windows.h>

#include <string>

namespace tarvel::gui_test {

// True when the picture was written; otherwise (also when no finished picture could be had)
// `error` says why.
bool SaveWindowScreenshot(HWND window, const std::wstring& bmp_path, std::wstring* error);
bool SaveDesktopScreenshot(const std::wstring& bmp_path, std::wstring* error);

}  // namespace tarvel::gui_test
