// The firmware update's worker thread and what it tells the main window. The worker reaches the
// window only through posted messages, never sent ones, so it never waits for the window's thread
// (which may sit in a message box or the bit-rate dialog meanwhile). Posted messages from one
// thread arrive in the order they were posted, so the end of the update is the last thing the
// window hears from the worker.
#pragma once

#include <windows.h>

#include <cstdint>
#include <span>
#include <string>

#include "device/firmware_update.h"

namespace tarvel {

class SerialPort;

// The messages posted to the window, in the order the update procedure reports.
inline constexpr UINT kUpdateRangeMessage = WM_APP + 1;     // wparam: the bar's upper bound
inline constexpr UINT kUpdatePositionMessage = WM_APP + 2;  // wparam: bytes acknowledged so far
inline constexpr UINT kUpdateStatusMessage = WM_APP + 3;    // lparam: ui::TakePostedText's text
// Always posted, whatever the outcome, after everything else; wparam: the UpdateOutcome. Until it
// has arrived the worker may still use the port.
inline constexpr UINT kUpdateEndedMessage = WM_APP + 4;

// Reports the update's progress to a window by posting the messages above; each stage becomes the
// window's status text ("37% Downloading...", "100% Downloading...", "Update complete",
// "Communication failure").
class PostedUpdateProgress : public UpdateProgress {
 public:
  explicit PostedUpdateProgress(HWND window) : window_(window) {}

  void SetRange(std::int32_t image_bytes) override;
  void SetPosition(std::int32_t acknowledged_bytes) override;
  void Reached(UpdateStage stage) override;

 private:
  // The window's status text of the stage.
  std::string UpdateStageText(UpdateStage stage) const;

  HWND window_;
  std::int32_t range_ = 0;
  std::int32_t position_ = 0;
};

// The worker thread's procedure: writes `image` into the repeater over `port`, posts its progress
// to `window`, then kUpdateEndedMessage. Returns the outcome it posted.
UpdateOutcome FirmwareUpdater(HWND window, SerialPort& port, std::span<const std::uint8_t> image);

// Runs FirmwareUpdater on a new worker thread that nobody waits for. `port` and `image` must stay
// valid until kUpdateEndedMessage has arrived. Returns false when no thread could be started:
// then nothing runs and nothing is posted.
bool StartFirmwareUpdater(HWND window, SerialPort& port, std::span<const std::uint8_t> image);

}  // namespace tarvel
