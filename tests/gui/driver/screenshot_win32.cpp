#include "screenshot_win32.h"

#include <filesystem>
#include <fstream>
#include <vector>

#include "win32_error_win32.h"

namespace tarvel::gui_test {
namespace {

class ScreenDc {
 public:
  ScreenDc() : dc_(GetDC(nullptr)) {}
  ~ScreenDc() {
    if (dc_ != nullptr) {
      ReleaseDC(nullptr, dc_);
    }
  }
  ScreenDc(const ScreenDc&) = delete;
  ScreenDc& operator=(const ScreenDc&) = delete;
  HDC get() const { return dc_; }

 private:
  HDC dc_;
};

class MemoryDc {
 public:
  explicit MemoryDc(HDC compatible_with) : dc_(CreateCompatibleDC(compatible_with)) {}
  ~MemoryDc() {
    if (dc_ != nullptr) {
      DeleteDC(dc_);
    }
  }
  MemoryDc(const MemoryDc&) = delete;
  MemoryDc& operator=(const MemoryDc&) = delete;
  HDC get() const { return dc_; }

 private:
  HDC dc_;
};

class Bitmap {
 public:
  Bitmap(HDC dc, int width, int height) : bitmap_(CreateCompatibleBitmap(dc, width, height)) {}
  ~Bitmap() {
    if (bitmap_ != nullptr) {
      DeleteObject(bitmap_);
    }
  }
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;
  HBITMAP get() const { return bitmap_; }

 private:
  HBITMAP bitmap_;
};

bool Fail(std::wstring* error, const std::wstring& what) {
  if (error != nullptr) {
    *error = what + L": " + DescribeLastError();
  }
  return false;
}

bool SaveScreenRect(const RECT& rect, const std::wstring& bmp_path, std::wstring* error) {
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  if (width <= 0 || height <= 0) {
    if (error != nullptr) {
      *error = L"empty rectangle";
    }
    return false;
  }
  ScreenDc screen;
  MemoryDc memory(screen.get());
  Bitmap bitmap(screen.get(), width, height);
  if (screen.get() == nullptr || memory.get() == nullptr || bitmap.get() == nullptr) {
    return Fail(error, L"screen device context");
  }
  HGDIOBJ previous = SelectObject(memory.get(), bitmap.get());
  const BOOL copied =
      BitBlt(memory.get(), 0, 0, width, height, screen.get(), rect.left, rect.top, SRCCOPY);
  SelectObject(memory.get(), previous);
  if (!copied) {
    return Fail(error, L"BitBlt");
  }

  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = width;
  header.biHeight = height;  // bottom-up rows, as a BMP file stores them
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;
  const std::size_t row_bytes = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
  std::vector<char> pixels(row_bytes * static_cast<std::size_t>(height));
  if (GetDIBits(memory.get(), bitmap.get(), 0, static_cast<UINT>(height), pixels.data(),
                reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS) != height) {
    return Fail(error, L"GetDIBits");
  }

  BITMAPFILEHEADER file_header{};
  file_header.bfType = 0x4D42;  // "BM"
  file_header.bfOffBits = sizeof file_header + sizeof header;
  file_header.bfSize = static_cast<DWORD>(file_header.bfOffBits + pixels.size());
  std::ofstream file(std::filesystem::path(bmp_path), std::ios::binary);
  file.write(reinterpret_cast<const char*>(&file_header), sizeof file_header);
  file.write(reinterpret_cast<const char*>(&header), sizeof header);
  file.write(pixels.data(), static_cast<std::streamsize>(pixels.size()));
  if (!file) {
    if (error != nullptr) {
      *error = L"cannot write " + bmp_path;
    }
    return false;
  }
  return true;
}

}  // namespace

bool SaveWindowScreenshot(HWND window, const std::wstring& bmp_path, std::wstring* error) {
  RECT rect{};
  if (!GetWindowRect(window, &rect)) {
    return Fail(error, L"GetWindowRect");
  }
  return SaveScreenRect(rect, bmp_path, error);
}

bool SaveDesktopScreenshot(const std::wstring& bmp_path, std::wstring* error) {
  RECT rect{};
  if (!GetWindowRect(GetDesktopWindow(), &rect)) {
    return Fail(error, L"GetWindowRect(desktop)");
  }
  return SaveScreenRect(rect, bmp_path, error);
}

}  // namespace tarvel::gui_test
