// Owners of Win32 handles, for the link, port discovery and the test programs that drive Windows.
#pragma once

#include <windows.h>

#include "base/unique_resource.h"

namespace tarvel {

// A kernel handle (file, event, process, mapping); "none" is always null, also for CreateFileW's
// invalid value.
struct KernelHandleTraits {
  using Handle = HANDLE;
  static HANDLE None() { return nullptr; }
  static bool Valid(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
  static void Close(HANDLE handle) { ::CloseHandle(handle); }
};
using UniqueHandle = UniqueResource<KernelHandleTraits>;

// An open registry key; SetupDiOpenDevRegKey reports failure as INVALID_HANDLE_VALUE, held as
// none.
struct RegKeyTraits {
  using Handle = HKEY;
  static HKEY None() { return nullptr; }
  static bool Valid(HKEY key) {
    return key != nullptr && key != reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE);
  }
  static void Close(HKEY key) { ::RegCloseKey(key); }
};
using UniqueRegKey = UniqueResource<RegKeyTraits>;

}  // namespace tarvel
