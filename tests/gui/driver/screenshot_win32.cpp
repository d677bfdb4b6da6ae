/*
 * Writes a finished picture of a window or of the desktop to a BMP file. The capture functions
 * wait for the painting to end, and SaveBmp then writes two headers followed by the pixels exactly
 * as they lie in memory.
 */
#include "screenshot_win32.h"

#include <filesystem>
#include <fstream>

#include "finished_picture_win32.h"

namespace tarvel::gui_test {
namespace {

bool SaveBmp(const ScreenImage& image, const std::wstring& bmp_path, std::wstring* error) {
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = image.width;
  header.biHeight = -image.height;  // top-down rows, as captured
  header.biPlanes = 1;
  header.biBitCount = 32;
  header.biCompression = BI_RGB;
  const std::size_t pixel_bytes = image.pixels.size() * sizeof image.pixels[0];
  BITMAPFILEHEADER file_header{};
  file_header.bfType = 0x4D42;  // "BM"
  // The pixels follow the headers directly, at 14 + 40 = 54. A picture of 200 x 100 has 80000
  // pixel bytes, so bfSize is 80054.
  file_header.bfOffBits = sizeof file_header + sizeof header;
  file_header.bfSize = static_cast<DWORD>(file_header.bfOffBits + pixel_bytes);
  std::ofstream file(std::filesystem::path(bmp_path), std::ios::binary);
  file.write(reinterpret_cast<const char*>(&file_header), sizeof file_header);
  file.write(reinterpret_cast<const char*>(&header), sizeof header);
  file.write(reinterpret_cast<const char*>(image.pixels.data()),
             static_cast<std::streamsize>(pixel_bytes));
  // A stream that failed to open stays failed and ignores writes, so this test also catches a path
  // that cannot be opened.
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
  const auto image = CaptureFinishedWindow(window, error);
  // Without an image nothing is written, and `error` keeps the reason given by the capture.
  return image && SaveBmp(*image, bmp_path, error);
}

bool SaveDesktopScreenshot(const std::wstring& bmp_path, std::wstring* error) {
  const auto image = CaptureSettledDesktop(error);
  return image && SaveBmp(*image, bmp_path, error);
}

}  // namespace tarvel::gui_test
