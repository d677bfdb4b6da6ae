#include <windows.h>

#include <atomic>

#include "cli/interrupt.h"

namespace tarvel::cli {
namespace {

// The console calls the handler on a thread of its own.
std::atomic<int> g_interrupted{0};

BOOL WINAPI OnConsoleControl(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    ++g_interrupted;
    return TRUE;
  }
  return FALSE;
}

}  // namespace

InterruptWatch::InterruptWatch() {
  g_interrupted = 0;
  ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

InterruptWatch::~InterruptWatch() {
  ::SetConsoleCtrlHandler(OnConsoleControl, FALSE);
}

bool InterruptRequested() {
  return g_interrupted != 0;
}

int InterruptCount() {
  return g_interrupted;
}

}  // namespace tarvel::cli
