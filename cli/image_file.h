// Reading a firmware image that the operator names instead of the carried one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "link/outcome.h"

namespace tarvel::cli {

// The file's bytes: 1 byte to kMaxImageBytes. An empty path, a folder, an empty, oversized or
// unreadable file gives an error line naming the file and, where the system gives one, the reason.
// Never throws for anything the file system does.
Outcome<std::vector<std::uint8_t>, std::string> ReadImageFile(const std::string& path);

// The same rules for a stream already open; `path` only names it in errors.
Outcome<std::vector<std::uint8_t>, std::string> ReadImage(std::FILE* file, const std::string& path);

}  // namespace tarvel::cli
