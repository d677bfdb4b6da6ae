// Pixels of the screen, for screenshots and for recognising what a control shows.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvel::gui_test {

struct ScreenImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // rows top to bottom, 0x00RRGGBB
};

// What the screen shows inside `rect` (screen coordinates).
std::optional<ScreenImage> CaptureScreen(const RECT& rect, std::wstring* error);
// The pixels of a bitmap of `width` x `height` (not selected into any device context).
std::optional<ScreenImage> ReadBitmap(HDC dc, HBITMAP bitmap, int width, int height,
                                      std::wstring* error);

}  // namespace tarvel::gui_test
