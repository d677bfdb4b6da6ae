// The repeater's commands. Each sends its request through Transact (up to three tries) and returns
// true when a reply came whose first byte is the command's reply code and which is long enough to
// hold every field the command reads. On false every out-parameter is left as it was. None of
// them shows or throws anything.
#pragma once

#include <cstdint>
#include <span>

#include "device/command_codes.h"
#include "device/repeater_config.h"
#include "device/status_counters.h"

namespace tarvel {

class SerialPort;

bool ReadFirmwareVersion(SerialPort& port, FirmwareVersion& version);
bool ReadStatusCounters(SerialPort& port, StatusCounters& counters);

// Takes the four codes of each slot and both listen flags into config; its bit rates and sample
// points stay as they were (LoadConfig recomputes them).
bool ReadConfig(SerialPort& port, RepeaterConfig& config);
// Sends the codes of each slot and both listen flags; bit rates and sample points do not travel.
bool WriteConfig(SerialPort& port, const RepeaterConfig& config);
// ReadConfig into a copy, then every slot's bit rate and sample point computed from its codes;
// config takes the result only on success. What "Load" does.
bool LoadConfig(SerialPort& port, RepeaterConfig& config);

// Announces an image of image_length bytes with the given Crc16.
bool BeginUpdate(SerialPort& port, std::uint32_t image_length, std::uint16_t crc);
// Sends one block (1 to kMaxUpdateBlockBytes bytes) at its offset in the image. Any other block
// size is refused without sending.
bool WriteUpdateBlock(SerialPort& port, std::uint32_t offset, std::span<const std::uint8_t> block);
bool EndUpdate(SerialPort& port);

}  // namespace tarvel
