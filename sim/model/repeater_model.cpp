/*
 * Answers request payloads from state held in memory. Handle picks the branch by the first byte
 * and returns a ModelReply: a payload, a refusal with a note, or nothing. A configuration write
 * also passes its listen flags to the bus model, which supplies the counter values that reads
 * return. A firmware update runs through update_: BeginUpdate opens it, WriteBlock grows the image
 * in order, and EndUpdate checks length and CRC and closes it. Blocks and ends are refused unless
 * an update is receiving.
 */
#include "sim/model/repeater_model.h"

#include <algorithm>

#include "device/big_endian.h"
#include "device/command_codes.h"
#include "device/crc16.h"

namespace tarvel::sim {
namespace {

// Code byte, four bytes of announced length, two of CRC.
constexpr std::size_t kBeginUpdateBytes = 7;
// Code byte, four bytes of offset, two of data length; the data follows.
constexpr std::size_t kBlockHeaderBytes = 7;

ModelReply Code(std::uint8_t code) {
  return {std::vector<std::uint8_t>{code}, {}, false};
}

// The note must not be empty: EndUpdate reads it to tell a refusal from a success.
ModelReply Refused(std::string note) {
  return {std::vector<std::uint8_t>{kRefusedCode}, std::move(note), false};
}

}  // namespace

ConfigBytes PowerOnConfig() {
  // The braces zero the array, so the flags byte behind the slot codes, which the loop does not
  // write, is 0.
  ConfigBytes config{};
  const BitTiming slot = DefaultSlotTiming();
  for (int s = 0; s < kSlotCount; ++s) {
    const auto at = static_cast<std::size_t>(4 * s);
    config[at] = static_cast<std::uint8_t>(slot.prescaler);
    config[at + 1] = static_cast<std::uint8_t>(slot.seg_a);
    config[at + 2] = static_cast<std::uint8_t>(slot.seg_b);
    config[at + 3] = static_cast<std::uint8_t>(slot.seg_c);
  }
  return config;
}

const char* UpdateStateName(UpdateState state) {
  switch (state) {
    case UpdateState::kIdle:
      return "idle";
    case UpdateState::kReceiving:
      return "receiving";
    case UpdateState::kComplete:
      return "complete";
    case UpdateState::kRefused:
      return "refused";
  }
  return "?";
}

// Order matters: bus_ is started before the commands are applied to it, and config_ is restored
// before FollowListenFlags reads it.
void RepeaterModel::Reset(SimTime now) {
  version_ = power_on_.version;
  bus_.Start(power_on_.counters, now);
  for (const BusCommand& command : power_on_.bus) {
    bus_.Apply(command, now);
  }
  count_up_ = power_on_.count_up;
  config_ = power_on_.config;
  FollowListenFlags(now);
  update_ = {};
}

// Dropping the entry with the same length and CRC first keeps an older version from standing
// beside the new one.
void RepeaterModel::LearnImageVersion(const ImageVersion& image) {
  std::erase_if(image_versions_, [&image](const ImageVersion& known) {
    return known.length == image.length && known.crc == image.crc;
  });
  image_versions_.push_back(image);
}

void RepeaterModel::set_config(const ConfigBytes& config, SimTime now) {
  config_ = config;
  FollowListenFlags(now);
}

void RepeaterModel::FollowListenFlags(SimTime now) {
  // Read as the tool reads the configuration, so that the flags' bits are the device layer's.
  std::vector<std::uint8_t> payload{ReplyCode(kCmdReadConfig)};
  // The decoder takes a whole reply payload, so the reply code stands in front of the stored
  // bytes.
  payload.insert(payload.end(), config_.begin(), config_.end());
  const Outcome<RepeaterConfig> config = DecodeConfigPayload(payload);  // always whole here
  bus_.SetListening(config && config->listen_can0 == 1, config && config->listen_can1 == 1, now);
}

ModelReply RepeaterModel::Handle(std::span<const std::uint8_t> request, SimTime now) {
  if (request.empty()) {
    return {};
  }
  switch (request[0]) {
    case kCmdReadFirmwareVersion:
      return {std::vector<std::uint8_t>{ReplyCode(kCmdReadFirmwareVersion),
                                        static_cast<std::uint8_t>(version_.major),
                                        static_cast<std::uint8_t>(version_.minor)},
              {},
              false};
    case kCmdReadStatusCounters:
      return ReadCounters(now);
    case kCmdReadConfig: {
      std::vector<std::uint8_t> reply{ReplyCode(kCmdReadConfig)};
      reply.insert(reply.end(), config_.begin(), config_.end());
      return {std::move(reply), {}, false};
    }
    case kCmdWriteConfig:
      // The required size includes the code byte, so the copy below stays inside the request. A
      // longer request is accepted and its tail ignored.
      if (request.size() < kConfigPayloadBytes) {
        return Refused("WriteConfig refused: " + std::to_string(request.size()) + " of " +
                       std::to_string(kConfigPayloadBytes) + " bytes");
      }
      std::copy_n(request.begin() + 1, kConfigBytes, config_.begin());
      FollowListenFlags(now);
      return Code(ReplyCode(kCmdWriteConfig));
    case kCmdBeginUpdate:
      return BeginUpdate(request);
    case kCmdWriteUpdateBlock:
      return WriteBlock(request);
    case kCmdEndUpdate:
      return EndUpdate();
    default:
      return {};  // an unknown command: a real repeater stays silent
  }
}

ModelReply RepeaterModel::ReadCounters(SimTime now) {
  std::vector<std::uint8_t> reply{ReplyCode(kCmdReadStatusCounters)};
  for (const std::int32_t counter : bus_.At(now)) {
    // Shifted as unsigned, highest byte first: 258 goes out as 00 00 01 02 and -1 as FF FF FF FF.
    const auto value = static_cast<std::uint32_t>(counter);
    for (int shift = 24; shift >= 0; shift -= 8) {
      reply.push_back(static_cast<std::uint8_t>(value >> shift));
    }
  }
  // Counted after the reply is built, so a read shows the values from before its own increment.
  if (count_up_) {
    bus_.CountOneMore(now);  // wraps like the device's registers
  }
  return {std::move(reply), {}, false};
}

ModelReply RepeaterModel::BeginUpdate(std::span<const std::uint8_t> request) {
  if (request.size() < kBeginUpdateBytes) {
    return Refused("BeginUpdate refused: " + std::to_string(request.size()) + " of 7 bytes");
  }
  // A new begin drops any update in progress, image included. A request that is too short has
  // already returned and leaves the old update as it was.
  update_ = {};
  update_.state = UpdateState::kReceiving;
  update_.announced_length = ReadBigEndian(request.subspan(1, 4));
  update_.announced_crc = static_cast<std::uint16_t>(ReadBigEndian(request.subspan(5, 2)));
  return Code(ReplyCode(kCmdBeginUpdate));
}

ModelReply RepeaterModel::WriteBlock(std::span<const std::uint8_t> request) {
  if (update_.state != UpdateState::kReceiving) {
    return Refused("block refused: no update begun");
  }
  if (request.size() < kBlockHeaderBytes) {
    return Refused("block refused: header of " + std::to_string(request.size()) + " bytes");
  }
  const std::uint32_t offset = ReadBigEndian(request.subspan(1, 4));
  const std::size_t length = ReadBigEndian(request.subspan(5, 2));
  const auto data = request.subspan(kBlockHeaderBytes);
  const std::string where = "block at offset " + std::to_string(offset);
  if (length == 0 || length > kMaxUpdateBlockBytes) {
    return Refused(where + " refused: length " + std::to_string(length) + " outside 1.." +
                   std::to_string(kMaxUpdateBlockBytes));
  }
  if (data.size() != length) {
    return Refused(where + " refused: announces " + std::to_string(length) + " bytes, carries " +
                   std::to_string(data.size()));
  }
  // The tool sends a request again when the reply was lost: the block just stored comes once more.
  std::size_t expected = update_.image.size();
  // Only the newest block can be repeated, and only at its old length. With 32 bytes stored and
  // the last block at offset 16, another 16 bytes at offset 16 are a repeat; 8 bytes there are
  // refused, because offset 32 is then expected. Before the first block last_block_offset is empty
  // and equals no offset.
  const bool repeated =
      update_.last_block_offset == offset && std::uint64_t{offset} + length == update_.image.size();
  if (repeated) {
    expected = offset;
  }
  if (offset != expected) {
    return Refused(where + " refused: expected offset " + std::to_string(expected));
  }
  // Keeps the image from outgrowing the announced length. The sum is made in 64 bits so that an
  // offset near 0xFFFFFFFF cannot wrap round to a small value.
  if (std::uint64_t{offset} + length > update_.announced_length) {
    return Refused(where + " refused: ends beyond the announced length " +
                   std::to_string(update_.announced_length));
  }
  if (repeated) {
    // Stored again in place, never appended twice.
    std::copy(data.begin(), data.end(), update_.image.begin() + offset);
    ++update_.repeated_blocks;
  } else {
    update_.image.insert(update_.image.end(), data.begin(), data.end());
    ++update_.blocks;
  }
  update_.last_block_offset = offset;
  return Code(ReplyCode(kCmdWriteUpdateBlock));
}

ModelReply RepeaterModel::EndUpdate() {
  if (update_.state != UpdateState::kReceiving) {
    return Refused("EndUpdate refused: no update begun");
  }
  ModelReply reply;
  const std::uint16_t crc = Crc16(update_.image);
  // Length is checked before the CRC, so a missing block is reported as such and not as a CRC
  // mismatch.
  if (update_.image.size() != update_.announced_length) {
    reply = Refused("EndUpdate refused: received " + std::to_string(update_.image.size()) +
                    " of the " + std::to_string(update_.announced_length) + " bytes announced");
  } else if (crc != update_.announced_crc) {
    reply = Refused("EndUpdate refused: the received image has CRC " + Crc16Text(crc) +
                    ", the announced CRC is " + Crc16Text(update_.announced_crc));
  } else {
    reply = Code(ReplyCode(kCmdEndUpdate));
    // The image now runs: a known one reports its version, any other leaves the version as it is.
    for (const ImageVersion& known : image_versions_) {
      if (known.length == update_.image.size() && known.crc == crc) {
        version_ = known.version;
      }
    }
  }
  reply.update_ended = true;
  // Either outcome leaves kReceiving, so a refused image cannot be completed with further blocks;
  // it takes a new BeginUpdate.
  update_.state = reply.note.empty() ? UpdateState::kComplete : UpdateState::kRefused;
  return reply;
}

}  // namespace tarvel::sim
