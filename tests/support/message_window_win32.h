// A message-only window of the test's thread, destroyed when the owner goes: what is posted to it
// waits in this thread's queue, for the test to take with PeekMessageW.
#pragma once

#include <windows.h>

#include "base/unique_resource.h"

namespace tarvel::testing {

struct WindowTraits {
  using Handle = HWND;
  static HWND None() { return nullptr; }
  static bool Valid(HWND window) { return window != nullptr; }
  static void Close(HWND window) { ::DestroyWindow(window); }
};
using UniqueWindow = UniqueResource<WindowTraits>;

// Holds nothing when the system made no window.
inline UniqueWindow MakeMessageWindow() {
  return UniqueWindow(::CreateWindowExW(0, L"STATIC", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        nullptr, nullptr));
}

}  // namespace tarvel::testing
