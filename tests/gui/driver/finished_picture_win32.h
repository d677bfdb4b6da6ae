// Pictures of a finished window. The program under test paints when its own thread gets to it, and
// wine hands the painted pixels to the display later still, so a capture taken as soon as a
// control holds its text can show half a window: group boxes, check boxes or counters missing.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "screen_image_win32.h"
#include "wait_win32.h"

namespace tarvel::gui_test {

// What the screen shows inside `window`'s rectangle once the window has painted completely: the
// window and its controls are asked to repaint, and each capture is taken only after the
// window's thread has painted all of it and returned to its message loop. Two captures in a row
// must agree; a window whose content keeps changing (a progress bar in motion) is pictured as it
// stood after its last complete paint. Nothing, with `error` saying why, when the window does not
// finish painting within `timeout` or goes away.
std::optional<ScreenImage> CaptureFinishedWindow(HWND window, std::wstring* error,
                                                 Milliseconds timeout = kDefaultWait);

// The whole desktop (for a menu, which belongs to no single window), once two captures in a row
// agree.
std::optional<ScreenImage> CaptureSettledDesktop(std::wstring* error,
                                                 Milliseconds timeout = kDefaultWait);

}  // namespace tarvel::gui_test
