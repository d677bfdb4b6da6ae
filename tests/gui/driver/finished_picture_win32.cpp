#include "finished_picture_win32.h"

#include <algorithm>
#include <chrono>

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

}  // namespace

std::optional<ScreenImage> CaptureFinishedWindow(HWND window, std::wstring* error,
                                                 Milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  const auto live_limit = Clock::now() + kLiveContentLimit;
  std::optional<ScreenImage> previous;
  for (;;) {
    // A full repaint asked for now, so that the paint waited for below began after this call.
    RedrawWindow(window, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    const bool painted = WaitUntil(
        [&] { return !IsWindow(window) || (!PaintPending(window) && ThreadAnswers(window)); },
        Left(deadline));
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
  std::optional<ScreenImage> previous;
  for (;;) {
    RECT rect{};
    if (!GetWindowRect(GetDesktopWindow(), &rect)) {
      return Fail(error, L"GetWindowRect(desktop): " + DescribeLastError());
    }
    auto image = CaptureScreen(rect, error);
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
