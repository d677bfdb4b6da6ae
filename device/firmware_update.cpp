#include "device/firmware_update.h"

#include "device/commands.h"
#include "device/crc16.h"

namespace tarvel {

int DownloadPercent(std::int32_t offset, std::int32_t image_bytes) {
  if (image_bytes <= 0) {
    return 0;
  }
  return static_cast<int>(static_cast<double>(offset) / static_cast<double>(image_bytes) * 100.0);
}

UpdateResult RunFirmwareUpdate(SerialPort& port, std::span<const std::uint8_t> image,
                               UpdateProgress& progress) {
  if (!ImageSizeAcceptable(static_cast<std::int64_t>(image.size()))) {
    return {UpdateOutcome::kImageRejected, {}};
  }
  const auto image_bytes = static_cast<std::int32_t>(image.size());
  std::int32_t offset = 0;  // acknowledged so far
  const auto failed = [&progress, &offset](UpdateOutcome outcome, const Ack& ack) {
    // A stop inside the start or a block's exchange is a stop like one between blocks (the last
    // block's may have landed: the end, where the repeater checks the image, was never sent).
    if (ack.failure() == Failure::kStopped && outcome != UpdateOutcome::kEndFailed) {
      return UpdateResult{UpdateOutcome::kStopped, ack.fault(), offset};
    }
    progress.Reached(UpdateStage::kFailed);
    return UpdateResult{outcome, ack.fault(), offset};
  };

  if (const Ack begun = BeginUpdate(port, static_cast<std::uint32_t>(image_bytes), Crc16(image));
      !begun) {
    return failed(UpdateOutcome::kBeginFailed, begun);
  }
  progress.SetRange(image_bytes);

  std::int32_t remaining = image_bytes;
  // Every block but the last is full; the last carries the 1 to kMaxUpdateBlockBytes left over.
  while (remaining > kMaxUpdateBlockBytes) {
    if (progress.StopRequested()) {
      return {UpdateOutcome::kStopped, {}, offset};
    }
    const auto block = image.subspan(static_cast<std::size_t>(offset), kMaxUpdateBlockBytes);
    if (const Ack sent = WriteUpdateBlock(port, static_cast<std::uint32_t>(offset), block); !sent) {
      return failed(UpdateOutcome::kBlockFailed, sent);
    }
    offset += kMaxUpdateBlockBytes;
    remaining -= kMaxUpdateBlockBytes;
    progress.SetPosition(offset);
    progress.Reached(UpdateStage::kBlockWritten);
  }
  if (progress.StopRequested()) {
    return {UpdateOutcome::kStopped, {}, offset};
  }
  if (const Ack sent = WriteUpdateBlock(port, static_cast<std::uint32_t>(offset),
                                        image.subspan(static_cast<std::size_t>(offset)));
      !sent) {
    return failed(UpdateOutcome::kBlockFailed, sent);
  }
  offset = image_bytes;
  progress.SetPosition(offset);
  progress.Reached(UpdateStage::kImageWritten);

  if (const Ack ended = EndUpdate(port); !ended) {
    return failed(UpdateOutcome::kEndFailed, ended);
  }
  progress.Reached(UpdateStage::kComplete);
  return {UpdateOutcome::kComplete, {}, image_bytes};
}

}  // namespace tarvel
