// What identifies the program: the About item of the system menu, the window's icons (also
// while minimised and dragged) and the logo that leads to the maker's web site.
#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include <string>

#include "app/about_dlg.h"
#include "app/app_settings.h"
#include "app/tarvel_dlg.h"
#include "res/resource.h"
#include "ui/win_app.h"

namespace tarvel {
namespace {

// String resource id, or empty when the program has none.
std::wstring LoadResourceString(UINT id) {
  const ui::CWinAppEx* app = ui::CWinAppEx::Current();
  HINSTANCE module = app != nullptr ? app->Instance() : ::GetModuleHandleW(nullptr);
  const wchar_t* text = nullptr;
  // With a zero buffer size LoadStringW hands out a read-only pointer into the resource.
  const int length = ::LoadStringW(module, id, reinterpret_cast<wchar_t*>(&text), 0);
  if (length <= 0 || text == nullptr) {
    return {};
  }
  return std::wstring(text, static_cast<std::size_t>(length));
}

}  // namespace

void CTarvelDlg::AddAboutItem() {
  HMENU menu = ::GetSystemMenu(GetSafeHwnd(), FALSE);
  if (menu == nullptr) {
    return;
  }
  const std::wstring about = LoadResourceString(IDS_ABOUTBOX);
  if (about.empty()) {
    return;
  }
  // A menu without the item only hides the About box: nothing to report.
  if (::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr)) {
    static_cast<void>(::AppendMenuW(menu, MF_STRING, IDM_ABOUTBOX, about.c_str()));
  }
}

void CTarvelDlg::SetIcons() {
  ::SendMessageW(GetSafeHwnd(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
  ::SendMessageW(GetSafeHwnd(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
}

ui::MessageResult CTarvelDlg::OnSysCommand(WPARAM wparam, LPARAM /*lparam*/) {
  // The system keeps the low four bits of a command value for itself.
  if ((wparam & 0xFFF0) != IDM_ABOUTBOX) {
    return std::nullopt;
  }
  CAboutDlg about;
  about.DoModal();
  return LRESULT{0};
}

ui::MessageResult CTarvelDlg::OnPaint(WPARAM /*wparam*/, LPARAM /*lparam*/) {
  HWND window = GetSafeHwnd();
  if (!::IsIconic(window)) {
    return std::nullopt;
  }
  PAINTSTRUCT paint{};
  HDC dc = ::BeginPaint(window, &paint);
  if (dc == nullptr) {
    return LRESULT{0};
  }
  ::SendMessageW(window, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  const int icon_width = ::GetSystemMetrics(SM_CXICON);
  const int icon_height = ::GetSystemMetrics(SM_CYICON);
  RECT client{};
  if (::GetClientRect(window, &client)) {
    const int x = (client.right - client.left - icon_width + 1) / 2;
    const int y = (client.bottom - client.top - icon_height + 1) / 2;
    static_cast<void>(::DrawIcon(dc, x, y, icon_));
  }
  ::EndPaint(window, &paint);
  return LRESULT{0};
}

ui::MessageResult CTarvelDlg::OnQueryDragIcon(WPARAM /*wparam*/, LPARAM /*lparam*/) {
  return reinterpret_cast<LRESULT>(icon_);
}

void CTarvelDlg::OnLogoClicked() {
  // The default browser, whichever it is. If none starts, the window has nothing to say about it.
  static_cast<void>(::ShellExecuteW(nullptr, L"open", kMakerWebSite, nullptr, nullptr, SW_SHOW));
}

}  // namespace tarvel
