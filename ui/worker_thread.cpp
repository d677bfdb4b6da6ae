#include "ui/worker_thread.h"

#include <process.h>
#include <windows.h>

#include <cstdint>
#include <memory>
#include <utility>

namespace tarvel::ui {
namespace {

unsigned __stdcall RunWork(void* parameter) {
  const std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(parameter));
  (*work)();
  return 0;
}

}  // namespace

bool StartWorkerThread(std::function<void()> work) {
  auto owned = std::make_unique<std::function<void()>>(std::move(work));
  // _beginthreadex rather than CreateThread: the thread uses the C and C++ runtime.
  const std::uintptr_t thread = ::_beginthreadex(nullptr, 0, RunWork, owned.get(), 0, nullptr);
  if (thread == 0) {
    return false;
  }
  static_cast<void>(owned.release());  // the thread owns it now
  // Nobody waits for the thread: let go of its handle at once. A failure here would leave only
  // the handle behind; the thread runs either way.
  static_cast<void>(::CloseHandle(reinterpret_cast<HANDLE>(thread)));
  return true;
}

}  // namespace tarvel::ui
