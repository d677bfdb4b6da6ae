/*
 * Copies a screen rectangle into a memory bitmap and turns that bitmap into a plain array of
 * pixels. CaptureScreen does the copy, then hands the bitmap to ReadBitmap, which can also be used
 * alone on a bitmap drawn elsewhere.
 */
#include "screen_image_win32.h"

#include "gdi_owners_win32.h"
#include "win32_error_win32.h"

namespace tarvel::gui_test {
namespace {

// Describes the thread's last error, so call it straight after the failing call, before another
// one can replace that error.
std::optional<ScreenImage> Fail(std::wstring* error, const std::wstring& what) {
  if (error != nullptr) {
    *error = what + L": " + DescribeLastError();
  }
  return std::nullopt;
}

}  // namespace

std::optional<ScreenImage> ReadBitmap(HDC dc, HBITMAP bitmap, int width, int height,
                                      std::wstring* error) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  ScreenImage image{width, height, {}};
  image.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  // Rows of 32-bit pixels need no padding, so the array fits exactly. Fewer rows copied than asked
  // for counts as failure.
  if (GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), image.pixels.data(), &info,
                DIB_RGB_COLORS) != height) {
    return Fail(error, L"GetDIBits");
  }
  for (std::uint32_t& pixel : image.pixels) {
    // BI_RGB leaves the top byte undefined; clearing it lets pixels be compared as whole numbers.
    pixel &= 0x00FFFFFF;
  }
  return image;
}

std::optional<ScreenImage> CaptureScreen(const RECT& rect, std::wstring* error) {
  // The right and bottom edges are exclusive: left 10 and right 42 give a width of 32.
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  if (width <= 0 || height <= 0) {
    if (error != nullptr) {
      *error = L"empty rectangle";
    }
    return std::nullopt;
  }
  ScreenDc screen;
  MemoryDc memory(screen.get());
  Bitmap bitmap(screen.get(), width, height);
  if (screen.get() == nullptr || memory.get() == nullptr || bitmap.get() == nullptr) {
    return Fail(error, L"screen device context");
  }
  {
    Selection selected(memory.get(), bitmap.get());
    if (!BitBlt(memory.get(), 0, 0, width, height, screen.get(), rect.left, rect.top, SRCCOPY)) {
      return Fail(error, L"BitBlt");
    }
  }
  return ReadBitmap(memory.get(), bitmap.get(), width, height, error);
}

}  // namespace tarvel::gui_test
