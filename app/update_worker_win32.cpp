#include "app/update_worker_win32.h"

#include "app/wide_text.h"
#include "app/window_text.h"
#include "operations/outcome_words.h"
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
  range_ = image_bytes;
  static_cast<void>(
      ::PostMessageW(window_, kUpdateRangeMessage, static_cast<WPARAM>(image_bytes), 0));
}

void PostedUpdateProgress::SetPosition(std::int32_t acknowledged_bytes) {
  position_ = acknowledged_bytes;
  static_cast<void>(
      ::PostMessageW(window_, kUpdatePositionMessage, static_cast<WPARAM>(acknowledged_bytes), 0));
}

void PostedUpdateProgress::Reached(UpdateStage stage) {
  static_cast<void>(
      ui::PostText(window_, kUpdateStatusMessage, 0, WideFromAscii(UpdateStageText(stage))));
}

std::string PostedUpdateProgress::UpdateStageText(UpdateStage stage) const {
  switch (stage) {
    case UpdateStage::kBlockWritten:
      return DownloadingText(DownloadPercent(position_, range_));
    case UpdateStage::kImageWritten:
      return std::string(kDownloadFinishedText);
    case UpdateStage::kComplete:
      return std::string(kUpdateCompleteText);
    case UpdateStage::kFailed:
      break;
  }
  return std::string(kCommunicationFailureText);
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
