#include "device/firmware_update.h"

#include "device/commands.h"
#include "device/crc16.h"
#include "device/display_text.h"

namespace tarvel {

int DownloadPercent(std::int32_t offset, std::int32_t image_bytes) {
  if (image_bytes <= 0) {
    return 0;
  }
  return static_cast<int>(static_cast<double>(offset) / static_cast<double>(image_bytes) * 100.0);
}

UpdateOutcome RunFirmwareUpdate(SerialPort& port, std::span<const std::uint8_t> image,
                                UpdateProgress& progress) {
  if (image.empty() || image.size() > static_cast<std::size_t>(kMaxImageBytes)) {
    return UpdateOutcome::kImageRejected;
  }
  const auto image_bytes = static_cast<std::int32_t>(image.size());

  if (!BeginUpdate(port, static_cast<std::uint32_t>(image_bytes), Crc16(image))) {
    progress.SetStatus(kCommunicationFailureText);
    return UpdateOutcome::kBeginFailed;
  }
  progress.SetRange(image_bytes);

  std::int32_t offset = 0;
  std::int32_t remaining = image_bytes;
  // Every block but the last is full; the last carries the 1 to kMaxUpdateBlockBytes left over.
  while (remaining > kMaxUpdateBlockBytes) {
    if (progress.StopRequested()) {
      return UpdateOutcome::kStopped;
    }
    const auto block = image.subspan(static_cast<std::size_t>(offset), kMaxUpdateBlockBytes);
    if (!WriteUpdateBlock(port, static_cast<std::uint32_t>(offset), block)) {
      progress.SetStatus(kCommunicationFailureText);
      return UpdateOutcome::kBlockFailed;
    }
    offset += kMaxUpdateBlockBytes;
    remaining -= kMaxUpdateBlockBytes;
    progress.SetPosition(offset);
    progress.SetStatus(DownloadingText(DownloadPercent(offset, image_bytes)));
  }
  if (progress.StopRequested()) {
    return UpdateOutcome::kStopped;
  }
  if (!WriteUpdateBlock(port, static_cast<std::uint32_t>(offset),
                        image.subspan(static_cast<std::size_t>(offset)))) {
    progress.SetStatus(kCommunicationFailureText);
    return UpdateOutcome::kBlockFailed;
  }
  progress.SetPosition(image_bytes);
  progress.SetStatus(kDownloadFinishedText);

  if (!EndUpdate(port)) {
    progress.SetStatus(kCommunicationFailureText);
    return UpdateOutcome::kEndFailed;
  }
  progress.SetStatus(kUpdateCompleteText);
  return UpdateOutcome::kComplete;
}

}  // namespace tarvel
