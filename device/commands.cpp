/*
 * Turns each repeater command into request bytes, code first and longer numbers big-endian, and
 * runs it as one Transact exchange. Commands that fetch data pass through Read, which hands the
 * reply to a decoder; the others pass through ExchangeForAck. A fault goes back to the caller in
 * either case. Nothing is remembered between calls, so the order of begin, blocks and end is the
 * caller's to keep.
 */
#include "device/commands.h"

#include <algorithm>
#include <array>
#include <vector>

#include "device/big_endian.h"
#include "link/frame_codec.h"
#include "link/transact.h"

namespace tarvel {
namespace {

// Runs one exchange and decodes its reply with decode(payload), which finds a payload too short
// for its layout garbled.
template <typename T>
Outcome<T> Read(SerialPort& port, std::span<const std::uint8_t> request,
                Outcome<T> (*decode)(std::span<const std::uint8_t>)) {
  Outcome<std::vector<std::uint8_t>> reply = Transact(port, request);
  if (!reply) {
    return reply.fault();
  }
  return decode(*reply);
}

Ack ExchangeForAck(SerialPort& port, std::span<const std::uint8_t> request) {
  Outcome<std::vector<std::uint8_t>> reply = Transact(port, request);
  if (!reply) {
    return reply.fault();
  }
  // The reply's payload is dropped: its arrival is the acknowledgement.
  return Done{};
}

}  // namespace

Outcome<FirmwareVersion> ReadFirmwareVersion(SerialPort& port) {
  const std::array<std::uint8_t, 1> request = {kCmdReadFirmwareVersion};
  return Read(port, request, DecodeVersionReply);
}

Outcome<StatusCounters> ReadStatusCounters(SerialPort& port) {
  const std::array<std::uint8_t, 1> request = {kCmdReadStatusCounters};
  return Read(port, request, DecodeCountersReply);
}

Outcome<RepeaterConfig> ReadConfig(SerialPort& port) {
  const std::array<std::uint8_t, 1> request = {kCmdReadConfig};
  return Read(port, request, DecodeConfigPayload);
}

Ack WriteConfig(SerialPort& port, const RepeaterConfig& config) {
  return ExchangeForAck(port, EncodeConfigPayload(kCmdWriteConfig, config));
}

Outcome<RepeaterConfig> LoadConfig(SerialPort& port) {
  Outcome<RepeaterConfig> loaded = ReadConfig(port);
  // A failed read has no codes to compute from, so its fault is returned as it came.
  if (loaded) {
    RecomputeRatesFromCodes(loaded.value());
  }
  return loaded;
}

Ack BeginUpdate(SerialPort& port, std::uint32_t image_length, std::uint16_t crc) {
  std::array<std::uint8_t, 7> request{};
  request[0] = kCmdBeginUpdate;
  // Code, four bytes of length, two of CRC: a length of 13,597 travels as 00 00 35 1D.
  WriteBigEndian(std::span(request).subspan(1, 4), image_length);
  WriteBigEndian(std::span(request).subspan(5, 2), crc);
  return ExchangeForAck(port, request);
}

Ack WriteUpdateBlock(SerialPort& port, std::uint32_t offset, std::span<const std::uint8_t> block) {
  // The upper bound also keeps the copy below inside request, which has room for 512 bytes after
  // its 7-byte header.
  if (block.empty() || block.size() > static_cast<std::size_t>(kMaxUpdateBlockBytes)) {
    return Failure::kNoReply;
  }
  std::array<std::uint8_t, 7 + kMaxUpdateBlockBytes> request{};
  request[0] = kCmdWriteUpdateBlock;
  WriteBigEndian(std::span(request).subspan(1, 4), offset);
  WriteBigEndian(std::span(request).subspan(5, 2), static_cast<std::uint32_t>(block.size()));
  std::copy(block.begin(), block.end(), request.begin() + 7);
  // Only the filled part goes out: a last block of 285 bytes makes a request of 292.
  return ExchangeForAck(port, std::span<const std::uint8_t>(request).first(7 + block.size()));
}

Ack EndUpdate(SerialPort& port) {
  const std::array<std::uint8_t, 1> request = {kCmdEndUpdate};
  return ExchangeForAck(port, request);
}

}  // namespace tarvel
