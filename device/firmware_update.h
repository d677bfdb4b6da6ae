// Writing a firmware image into the repeater: Crc16, BeginUpdate, the image in blocks of
// kMaxUpdateBlockBytes, EndUpdate. One procedure for the main window's worker thread and for
// tarvelctl; each shows progress its own way through UpdateProgress.
#pragma once

#include <cstdint>
#include <span>

#include "link/outcome.h"

namespace tarvel {

class SerialPort;

// The largest image the procedure takes (the length field would allow more; the progress range is
// a 32-bit int and no repeater flash comes near this).
inline constexpr std::int32_t kMaxImageBytes = 16 * 1024 * 1024;

// The one size rule of an image: 1 byte to kMaxImageBytes.
constexpr bool ImageSizeAcceptable(std::int64_t bytes) {
  return bytes >= 1 && bytes <= kMaxImageBytes;
}

// How far the procedure has come, as it reports it; each front end makes its own words of it (the
// window: "37% Downloading...", "100% Downloading...", "Update complete", "Communication
// failure").
enum class UpdateStage : std::uint8_t {
  kBlockWritten,  // a block acknowledged, more to come
  kImageWritten,  // the last block acknowledged: the whole image is in, the end not yet sent
  kComplete,      // the end acknowledged: the repeater took the image
  kFailed,        // an exchange not acknowledged (other than by a stop); nothing more goes out
};

// What the procedure reports, in this order: the range once BeginUpdate succeeded, then after each
// acknowledged block its position and kBlockWritten (kImageWritten for the last), and finally
// kComplete or kFailed (a stop reports no stage). The calls come on the thread that runs the
// procedure.
class UpdateProgress {
 public:
  virtual ~UpdateProgress() = default;
  // The bar runs from 0 to image_bytes.
  virtual void SetRange(std::int32_t image_bytes) = 0;
  // Bytes acknowledged so far.
  virtual void SetPosition(std::int32_t acknowledged_bytes) = 0;
  // The stage reached; a front end that shows only the bar ignores it.
  virtual void Reached(UpdateStage /*stage*/) {}
  // Asked before each block: true ends the update there, with nothing more sent (a command-line
  // user pressed Ctrl-C). The window never stops an update.
  virtual bool StopRequested() { return false; }
};

enum class UpdateOutcome {
  kComplete,       // every exchange acknowledged
  kBeginFailed,    // BeginUpdate not acknowledged; nothing else was sent
  kBlockFailed,    // a block not acknowledged; nothing was sent after it
  kEndFailed,      // every block acknowledged, EndUpdate not
  kImageRejected,  // empty or larger than kMaxImageBytes; nothing was sent, nothing reported
  // Stopped (Ctrl-C) before a block, or while the start or a block waited for its acknowledgement
  // (fault kStopped): nothing past acknowledged_bytes was acknowledged, and the end never went out
  kStopped,
};

// How an update ended; fault says why for the outcomes of a failed exchange.
struct UpdateResult {
  UpdateOutcome outcome = UpdateOutcome::kComplete;
  LinkFault fault;
  std::int32_t acknowledged_bytes = 0;  // of the image, when the update ended
};

// The percentage shown after `offset` bytes: offset / image_bytes x 100 in double precision,
// truncated toward zero.
int DownloadPercent(std::int32_t offset, std::int32_t image_bytes);

// Runs the whole update over port and returns how it ended. Stops at the first exchange that is
// not acknowledged, reports kFailed and sends nothing after it. Blocks for the length of the
// transfer.
UpdateResult RunFirmwareUpdate(SerialPort& port, std::span<const std::uint8_t> image,
                               UpdateProgress& progress);

}  // namespace tarvel
