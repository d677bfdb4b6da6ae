/*
 * Finds a dialog's icon control and measures how far its picture is from a given system icon. The
 * control's rectangle is captured from the screen, the icon is drawn into a bitmap of the same
 * size, and the two are compared pixel by pixel. The capture holds whatever the screen shows
 * there, so the control must be painted and uncovered before the call.
 */
#include "icon_match_win32.h"

#include "control_win32.h"
#include "gdi_owners_win32.h"
#include "screen_image_win32.h"
#include "win32_error_win32.h"

namespace tarvel::gui_test {

HWND FindIconControl(HWND dialog) {
  for (const ChildControl& control : ChildControls(dialog)) {
    // The type is a number in the low style bits, not a set of flags, so it is masked out and
    // compared whole.
    if (control.class_name == L"Static" && (control.style & SS_TYPEMASK) == SS_ICON) {
      return control.window;
    }
  }
  return nullptr;
}

std::optional<double> IconDifference(HWND icon_control, LPCWSTR system_icon, std::wstring* error) {
  RECT rect{};
  if (!GetWindowRect(icon_control, &rect)) {
    if (error != nullptr) {
      *error = L"GetWindowRect: " + DescribeLastError();
    }
    return std::nullopt;
  }
  const auto shown = CaptureScreen(rect, error);
  if (!shown) {
    return std::nullopt;
  }
  // A shared system icon: not to be destroyed.
  HICON icon = LoadIconW(nullptr, system_icon);
  if (icon == nullptr) {
    if (error != nullptr) {
      *error = L"LoadIconW: " + DescribeLastError();
    }
    return std::nullopt;
  }

  ScreenDc screen;
  MemoryDc memory(screen.get());
  Bitmap bitmap(screen.get(), shown->width, shown->height);
  if (memory.get() == nullptr || bitmap.get() == nullptr) {
    if (error != nullptr) {
      *error = L"memory device context: " + DescribeLastError();
    }
    return std::nullopt;
  }
  {
    Selection selected(memory.get(), bitmap.get());
    // The corner of a standard icon is transparent, so it shows the control's background.
    const std::uint32_t background = shown->pixels.front();
    // The capture holds 0x00RRGGBB but a COLORREF is 0x00BBGGRR: 0x00F0C080 becomes 0x0080C0F0.
    const COLORREF background_rgb =
        RGB((background >> 16) & 0xFF, (background >> 8) & 0xFF, background & 0xFF);
    const RECT whole{0, 0, shown->width, shown->height};
    HBRUSH brush = CreateSolidBrush(background_rgb);
    const bool filled = brush != nullptr && FillRect(memory.get(), &whole, brush) != 0;
    if (brush != nullptr) {
      DeleteObject(brush);
    }
    // Zero width and height without DI_DEFAULTSIZE draw the icon at its own size, so no scaling
    // alters its pixels.
    if (!filled || !DrawIconEx(memory.get(), 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL)) {
      if (error != nullptr) {
        *error = L"drawing the reference icon: " + DescribeLastError();
      }
      return std::nullopt;
    }
  }
  // The block above has ended the selection, as ReadBitmap requires.
  const auto reference = ReadBitmap(memory.get(), bitmap.get(), shown->width, shown->height, error);
  if (!reference) {
    return std::nullopt;
  }
  std::size_t differing = 0;
  for (std::size_t index = 0; index < shown->pixels.size(); ++index) {
    differing += shown->pixels[index] != reference->pixels[index] ? 1 : 0;
  }
  // CaptureScreen refuses empty rectangles, so this never divides by zero. With 256 of 1024 pixels
  // differing, the result is 0.25.
  return static_cast<double>(differing) / static_cast<double>(shown->pixels.size());
}

}  // namespace tarvel::gui_test
