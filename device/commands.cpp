#include "device/commands.h"

#include <algorithm>
#include <array>

#include "device/big_endian.h"
#include "link/frame_codec.h"
#include "link/transact.h"

namespace tarvel {
namespace {

using ReplyBuffer = std::array<std::uint8_t, kReplyBufferSize>;

// Runs one exchange. The reply is the payload received, empty when none was accepted or when its
// first byte is not the expected reply code.
std::span<const std::uint8_t> Exchange(SerialPort& port, std::span<const std::uint8_t> request,
                                       ReplyBuffer& buffer) {
  const int length =
      Transact(port, request.data(), static_cast<int>(request.size()), buffer.data());
  if (length <= 0 || length > kReplyBufferSize || buffer[0] != ReplyCode(request[0])) {
    return {};
  }
  return std::span<const std::uint8_t>(buffer).first(static_cast<std::size_t>(length));
}

bool ExchangeForAck(SerialPort& port, std::span<const std::uint8_t> request) {
  ReplyBuffer buffer;
  return !Exchange(port, request, buffer).empty();
}

}  // namespace

bool ReadFirmwareVersion(SerialPort& port, FirmwareVersion& version) {
  const std::array<std::uint8_t, 1> request = {kCmdReadFirmwareVersion};
  ReplyBuffer buffer;
  return DecodeVersionReply(Exchange(port, request, buffer), version);
}

bool ReadStatusCounters(SerialPort& port, StatusCounters& counters) {
  const std::array<std::uint8_t, 1> request = {kCmdReadStatusCounters};
  ReplyBuffer buffer;
  return DecodeCountersReply(Exchange(port, request, buffer), counters);
}

bool ReadConfig(SerialPort& port, RepeaterConfig& config) {
  const std::array<std::uint8_t, 1> request = {kCmdReadConfig};
  ReplyBuffer buffer;
  return DecodeConfigPayload(Exchange(port, request, buffer), config);
}

bool WriteConfig(SerialPort& port, const RepeaterConfig& config) {
  return ExchangeForAck(port, EncodeConfigPayload(kCmdWriteConfig, config));
}

bool LoadConfig(SerialPort& port, RepeaterConfig& config) {
  RepeaterConfig loaded = config;
  if (!ReadConfig(port, loaded)) {
    return false;
  }
  RecomputeRatesFromCodes(loaded);
  config = loaded;
  return true;
}

bool BeginUpdate(SerialPort& port, std::uint32_t image_length, std::uint16_t crc) {
  std::array<std::uint8_t, 7> request{};
  request[0] = kCmdBeginUpdate;
  WriteBigEndian(std::span(request).subspan(1, 4), image_length);
  WriteBigEndian(std::span(request).subspan(5, 2), crc);
  return ExchangeForAck(port, request);
}

bool WriteUpdateBlock(SerialPort& port, std::uint32_t offset, std::span<const std::uint8_t> block) {
  if (block.empty() || block.size() > static_cast<std::size_t>(kMaxUpdateBlockBytes)) {
    return false;
  }
  std::array<std::uint8_t, 7 + kMaxUpdateBlockBytes> request{};
  request[0] = kCmdWriteUpdateBlock;
  WriteBigEndian(std::span(request).subspan(1, 4), offset);
  WriteBigEndian(std::span(request).subspan(5, 2), static_cast<std::uint32_t>(block.size()));
  std::copy(block.begin(), block.end(), request.begin() + 7);
  return ExchangeForAck(port, std::span<const std::uint8_t>(request).first(7 + block.size()));
}

bool EndUpdate(SerialPort& port) {
  const std::array<std::uint8_t, 1> request = {kCmdEndUpdate};
  return ExchangeForAck(port, request);
}

}  // namespace tarvel
