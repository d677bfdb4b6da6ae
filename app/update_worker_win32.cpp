#include "app/update_worker_win32.h"

#include "app/wide_text.h"
#include "ui/posted_text.h"
#include "ui/worker_thread.h"

namespace tarvel {
namespace {

// How long to wait before posting the end again when the window's queue is full.
constexpr DWORD kRepostDelayMs = 20;

// A lost range, position or status message costs only a stale bar or line; the end must arrive,
// or the window would keep its port buttons disabled and refuse to close for good. So it is posted
// again while the queue is full (PostMessageW fails with ERROR_NOT_ENOUGH_QUOTA), and given up only
// when the window is gone.
void PostEnd(HWND window, UpdateOutcome outcome) {
  while (!::PostMessageW(window, kUpdateEndedMessage, static_cast<WPARAM>(outcome), 0)) {
    if (::GetLastError() != ERROR_NOT_ENOUGH_QUOTA || !::IsWindow(window)) {
      return;
    }
    ::Sleep(kRepostDelayMs);
  }
}

}  // namespace

void PostedUpdateProgress::SetRange(std::int32_t image_bytes) {
  static_cast<void>(
      ::PostMessageW(window_, kUpdateRangeMessage, static_cast<WPARAM>(image_bytes), 0));
}

void PostedUpdateProgress::SetPosition(std::int32_t acknowledged_bytes) {
  static_cast<void>(
      ::PostMessageW(window_, kUpdatePositionMessage, static_cast<WPARAM>(acknowledged_bytes), 0));
}

void PostedUpdateProgress::SetStatus(std::string_view text) {
  static_cast<void>(ui::PostText(window_, kUpdateStatusMessage, 0, WideFromAscii(text)));
}

UpdateOutcome FirmwareUpdater(HWND window, SerialPort& port, std::span<const std::uint8_t> image) {
  PostedUpdateProgress progress(window);
  const UpdateOutcome outcome = RunFirmwareUpdate(port, image, progress).outcome;
  PostEnd(window, outcome);
  return outcome;
}

bool StartFirmwareUpdater(HWND window, SerialPort& port, std::span<const std::uint8_t> image) {
  return ui::StartWorkerThread(
      [window, &port, image] { static_cast<void>(FirmwareUpdater(window, port, image)); });
}

}  // namespace tarvel
