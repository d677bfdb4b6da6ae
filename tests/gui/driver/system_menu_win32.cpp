/*
 * Reads another process's system menu by planting a hook DLL on the window's thread and collecting
 * its answer from named shared memory. ReadSystemMenu creates and resets the mapping first, then
 * loads the DLL, installs the hook and posts the registered message, because the hook opens the
 * mapping by name while handling that message. The driver polls the shared state until it leaves
 * kProbePending, then copies the items out. The small owner classes undo each step on every return
 * path.
 */
#include "system_menu_win32.h"

#include <bit>
#include <cwchar>
#include <iterator>

#include "base/unique_handle_win32.h"
#include "menu_probe/menu_probe_layout_win32.h"
#include "wait_win32.h"
#include "win32_error_win32.h"

namespace tarvel::gui_test {
namespace {

constexpr wchar_t kProbeDll[] = L"tarvel_menu_probe.dll";

class Library {
 public:
  explicit Library(const std::wstring& path) : module_(LoadLibraryW(path.c_str())) {}
  ~Library() {
    if (module_ != nullptr) {
      FreeLibrary(module_);
    }
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  HMODULE get() const { return module_; }

 private:
  HMODULE module_;
};

// Declared after the Library in ReadSystemMenu, so it is destroyed first: the hook is removed
// before the driver releases the module that holds its procedure.
class Hook {
 public:
  Hook(HOOKPROC procedure, HMODULE module, DWORD thread)
      : hook_(SetWindowsHookExW(WH_GETMESSAGE, procedure, module, thread)) {}
  ~Hook() {
    if (hook_ != nullptr) {
      UnhookWindowsHookEx(hook_);
    }
  }
  Hook(const Hook&) = delete;
  Hook& operator=(const Hook&) = delete;
  explicit operator bool() const { return hook_ != nullptr; }

 private:
  HHOOK hook_;
};

class View {
 public:
  explicit View(HANDLE mapping)
      : view_(MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0,
                            sizeof(MenuProbeResult))) {}
  ~View() {
    if (view_ != nullptr) {
      UnmapViewOfFile(view_);
    }
  }
  View(const View&) = delete;
  View& operator=(const View&) = delete;
  MenuProbeResult* get() const { return static_cast<MenuProbeResult*>(view_); }

 private:
  void* view_;
};

// Reads the thread's last error, so call it straight after the failed API call, before another
// call can overwrite that value.
std::optional<std::vector<MenuItemView>> Fail(std::wstring* error, const std::wstring& what) {
  if (error != nullptr) {
    *error = what + L": " + DescribeLastError();
  }
  return std::nullopt;
}

// Keeps the slash when cutting: for C:\t\driver.exe the last slash is at index 4, so the first 5
// characters, C:\t\, precede the DLL name.
std::wstring ProbePath() {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  const std::size_t slash = folder.find_last_of(L"\\/");
  return (slash == std::wstring::npos ? std::wstring{} : folder.substr(0, slash + 1)) + kProbeDll;
}

}  // namespace

std::optional<std::vector<MenuItemView>> ReadSystemMenu(HWND window, std::wstring* error) {
  const DWORD thread = GetWindowThreadProcessId(window, nullptr);
  if (thread == 0) {
    return Fail(error, L"GetWindowThreadProcessId");
  }
  UniqueHandle mapping(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                          sizeof(MenuProbeResult), kMenuProbeMapping));
  if (!mapping.valid()) {
    return Fail(error, L"CreateFileMappingW");
  }
  View view(mapping.get());
  if (view.get() == nullptr) {
    return Fail(error, L"MapViewOfFile");
  }
  // A mapping of this name that already exists is opened with its old contents, so a finished
  // state from before must be cleared or the wait below would end at once.
  InterlockedExchange(&view.get()->state, kProbePending);

  Library probe(ProbePath());
  if (probe.get() == nullptr) {
    return Fail(error, L"LoadLibraryW(" + ProbePath() + L")");
  }
  const FARPROC address = GetProcAddress(probe.get(), kMenuProbeHookName);
  if (address == nullptr) {
    return Fail(error, L"GetProcAddress(TarvelMenuProbeHook)");
  }
  // The export has the hook procedure's signature; FARPROC is only the loader's generic type.
  Hook hook(std::bit_cast<HOOKPROC>(address), probe.get(), thread);
  if (!hook) {
    return Fail(error, L"SetWindowsHookExW");
  }
  // Registering the same string in both processes yields the same message number. The message is
  // posted, not sent, because a WH_GETMESSAGE hook sees messages taken from the queue.
  const UINT message = RegisterWindowMessageW(kMenuProbeMessage);
  if (message == 0 || !PostMessageW(window, message, 0, 0)) {
    return Fail(error, L"PostMessageW(probe)");
  }
  // Exchanging 0 for 0 leaves the state unchanged and serves as an atomic read. The probe stores
  // the state last, so a nonzero value means the items are complete.
  if (!WaitUntil([&] { return InterlockedCompareExchange(&view.get()->state, 0, 0) != 0; })) {
    if (error != nullptr) {
      *error = L"the menu probe did not answer";
    }
    return std::nullopt;
  }
  if (view.get()->state != kProbeDone) {
    if (error != nullptr) {
      *error = L"the window has no system menu";
    }
    return std::nullopt;
  }
  std::vector<MenuItemView> items;
  // The count comes from shared memory, so the loop also stops at 64, the size of the items array.
  for (std::uint32_t index = 0; index < view.get()->count && index < 64; ++index) {
    const MenuProbeItem& item = view.get()->items[index];
    items.push_back({item.separator != 0, item.id,
                     std::wstring(item.text, wcsnlen(item.text, std::size(item.text)))});
  }
  return items;
}

}  // namespace tarvel::gui_test
