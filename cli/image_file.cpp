#include "cli/image_file.h"

#include <fstream>
#include <iterator>

#include "device/firmware_update.h"

namespace tarvel::cli {

Checked<std::vector<std::uint8_t>> ReadImageFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return {std::nullopt, "cannot read image file " + path};
  }
  std::vector<std::uint8_t> bytes;
  // Read at most one byte beyond the limit, so a huge file is refused without loading it whole.
  std::istreambuf_iterator<char> in(file);
  const std::istreambuf_iterator<char> end;
  while (in != end && bytes.size() <= static_cast<std::size_t>(kMaxImageBytes)) {
    bytes.push_back(static_cast<std::uint8_t>(*in));
    ++in;
  }
  if (file.bad()) {
    return {std::nullopt, "cannot read image file " + path};
  }
  if (bytes.empty()) {
    return {std::nullopt, "image file " + path + " is empty"};
  }
  if (bytes.size() > static_cast<std::size_t>(kMaxImageBytes)) {
    return {std::nullopt, "image file " + path + " is larger than 16 MiB"};
  }
  return {std::move(bytes), {}};
}

}  // namespace tarvel::cli
