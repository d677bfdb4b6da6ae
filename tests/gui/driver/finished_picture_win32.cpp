#include "finished_picture_win32.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "win32_error_win32.h"

namespace tarvel::gui_test {
namespace {

using Clock = std::chrono::steady_clock;

// Between two captures that are to agree: longer than wine takes to pass painted pixels on.
constexpr Milliseconds kSettleInterval{100};
// How long a window whose content keeps changing is given to hold still before its latest
// complete paint is taken instead.
constexpr Milliseconds kLiveContentLimit{1500};
// One answer of the window's thread; a thread that takes longer is busy, and is asked again.
constexpr Milliseconds kThreadAnswer{1000};

std::optional<ScreenImage> Fail(std::wstring* error, const std::wstring& why) {
  if (error != nullptr) {
    *error = why;
  }
  return std::nullopt;
}

bool HasUpdateRegion(HWND window) {
  return GetUpdateRect(window, nullptr, FALSE) != 0;
}

BOOL CALLBACK FindUpdateRegion(HWND child, LPARAM found) {
  if (HasUpdateRegion(child)) {
    *reinterpret_cast<bool*>(found) = true;
    return FALSE;
  }
  return TRUE;
}

// True while the window or one of its controls still has a part waiting to be painted.
bool PaintPending(HWND window) {
  bool found = HasUpdateRegion(window);
  if (!found) {
    EnumChildWindows(window, FindUpdateRegion, reinterpret_cast<LPARAM>(&found));
  }
  return found;
}

// True once the window's thread has answered a sent message: it is back in its message loop,
// which is where it paints what is invalid and where wine passes the painted pixels on.
bool ThreadAnswers(HWND window) {
  DWORD_PTR result = 0;
  return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK,
                             static_cast<UINT>(kThreadAnswer.count()), &result) != 0;
}

bool SameImage(const ScreenImage& a, const ScreenImage& b) {
  return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
}

std::optional<ScreenImage> CaptureWindowRect(HWND window, std::wstring* error) {
  RECT rect{};
  if (!GetWindowRect(window, &rect)) {
    return Fail(error, L"GetWindowRect: " + DescribeLastError());
  }
  return CaptureScreen(rect, error);
}

Milliseconds Left(Clock::time_point deadline) {
  return std::max(Milliseconds{0},
                  std::chrono::duration_cast<Milliseconds>(deadline - Clock::now()));
}

// Asks for a full repaint of `window` now and waits until the paint that began after it has
// ended: true when it has, or when the window has gone away meanwhile.
bool RepaintAndWait(HWND window, Clock::time_point deadline) {
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
  return WaitUntil(
      [&] { return !IsWindow(window) || (!PaintPending(window) && ThreadAnswers(window)); },
      Left(deadline));
}

BOOL CALLBACK CollectVisible(HWND window, LPARAM windows) {
  if (IsWindowVisible(window)) {
    reinterpret_cast<std::vector<HWND>*>(windows)->push_back(window);
  }
  return TRUE;
}

// Copies `part`, captured at `origin` (screen coordinates), into `whole`, which shows the
// screen from (0, 0), clipped to it.
void Paste(const ScreenImage& part, POINT origin, ScreenImage& whole) {
  for (int row = 0; row < part.height; ++row) {
    const int y = origin.y + row;
    if (y < 0 || y >= whole.height) {
      continue;
    }
    for (int column = 0; column < part.width; ++column) {
      const int x = origin.x + column;
      if (x >= 0 && x < whole.width) {
        whole.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(whole.width) +
                     static_cast<std::size_t>(x)] =
            part.pixels[static_cast<std::size_t>(row) * static_cast<std::size_t>(part.width) +
                        static_cast<std::size_t>(column)];
      }
    }
  }
}

// The desktop with each of `windows` (top first, as EnumWindows lists them) laid over it from the
// bottom up, each as a capture of its own rectangle: wine's capture of the whole desktop leaves
// out a popup menu, which it shows in a display window of its own, while a capture of the menu's
// rectangle has it.
std::optional<ScreenImage> CaptureComposedDesktop(const std::vector<HWND>& windows,
                                                  std::wstring* error) {
  RECT desktop{};
  if (!GetWindowRect(GetDesktopWindow(), &desktop)) {
    return Fail(error, L"GetWindowRect(desktop): " + DescribeLastError());
  }
  auto whole = CaptureScreen(desktop, error);
  if (!whole) {
    return std::nullopt;
  }
  for (auto window = windows.rbegin(); window != windows.rend(); ++window) {
    RECT rect{};
    if (!IsWindowVisible(*window) || !GetWindowRect(*window, &rect)) {
      continue;  // gone or hidden since it was listed
    }
    const auto part = CaptureScreen(rect, error);
    if (!part) {
      return std::nullopt;
    }
    Paste(*part, POINT{rect.left - desktop.left, rect.top - desktop.top}, *whole);
  }
  return whole;
}

}  // namespace

std::optional<ScreenImage> CaptureFinishedWindow(HWND window, std::wstring* error,
                                                 Milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  const auto live_limit = Clock::now() + kLiveContentLimit;
  std::optional<ScreenImage> previous;
  for (;;) {
    const bool painted = RepaintAndWait(window, deadline);
    if (!IsWindow(window)) {
      return Fail(error, L"the window went away before it was pictured");
    }
    if (!painted) {
      return Fail(error, L"the window did not finish painting within " +
                             std::to_wstring(timeout.count()) + L" ms");
    }
    auto image = CaptureWindowRect(window, error);
    if (!image) {
      return std::nullopt;
    }
    if ((previous && SameImage(*previous, *image)) || Clock::now() >= live_limit) {
      return image;
    }
    previous = std::move(image);
    Sleep(static_cast<DWORD>(kSettleInterval.count()));
  }
}

std::optional<ScreenImage> CaptureSettledDesktop(std::wstring* error, Milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  // Every window on screen painted first (a menu just opened may not be yet): a desktop that holds
  // still without it would otherwise pass for a finished picture.
  std::vector<HWND> windows;
  EnumWindows(CollectVisible, reinterpret_cast<LPARAM>(&windows));
  for (const HWND window : windows) {
    if (!RepaintAndWait(window, deadline)) {
      return Fail(error, L"a window on screen did not finish painting within " +
                             std::to_wstring(timeout.count()) + L" ms");
    }
  }
  std::optional<ScreenImage> previous;
  for (;;) {
    auto image = CaptureComposedDesktop(windows, error);
    if (!image) {
      return std::nullopt;
    }
    if (previous && SameImage(*previous, *image)) {
      return image;
    }
    if (Clock::now() >= deadline) {
      return Fail(error,
                  L"the screen kept changing for " + std::to_wstring(timeout.count()) + L" ms");
    }
    previous = std::move(image);
    Sleep(static_cast<DWORD>(kSettleInterval.count()));
  }
}

}  // namespace tarvel::gui_test
