// The repeater's commands. Each sends its request through Transact (up to three tries) and returns
// how the exchange ended: the decoded value, or the fault. A reply with the command's reply code
// that is too short to hold every field the command reads counts as garbled. None of them shows
// or throws anything.
#pragma once

#include <cstdint>
#include <span>

#include "device/command_codes.h"
#include "device/repeater_config.h"
#include "device/status_counters.h"
#include "link/outcome.h"

namespace tarvel {

class SerialPort;

Outcome<FirmwareVersion> ReadFirmwareVersion(SerialPort& port);
Outcome<StatusCounters> ReadStatusCounters(SerialPort& port);

// The four codes of each slot and both listen flags, as they travel; bit rates and sample points
// are left at zero.
Outcome<RepeaterConfig> ReadConfig(SerialPort& port);
// Sends the codes of each slot and both listen flags; bit rates and sample points do not travel.
Ack WriteConfig(SerialPort& port, const RepeaterConfig& config);
// ReadConfig, then every slot's bit rate and sample point computed from its codes. What "Load"
// does.
Outcome<RepeaterConfig> LoadConfig(SerialPort& port);

// Announces an image of image_length bytes with the given Crc16.
Ack BeginUpdate(SerialPort& port, std::uint32_t image_length, std::uint16_t crc);
// Sends one block (1 to kMaxUpdateBlockBytes bytes) at its offset in the image. Any other block
// size is refused without sending (as no reply).
Ack WriteUpdateBlock(SerialPort& port, std::uint32_t offset, std::span<const std::uint8_t> block);
Ack EndUpdate(SerialPort& port);

}  // namespace tarvel
