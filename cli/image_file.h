// Reading a firmware image that the operator names instead of the carried one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/slot_assignment.h"

namespace tarvel::cli {

// The file's bytes: 1 byte to kMaxImageBytes. An empty, oversized or unreadable file gives an
// error line naming the file.
Checked<std::vector<std::uint8_t>> ReadImageFile(const std::string& path);

}  // namespace tarvel::cli
