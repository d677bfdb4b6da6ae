// Arbitrary bytes as a firmware image file, read from memory through the same stream reader as
// files: what it accepts must be the bytes given, and only what the update accepts.
#include <stdio.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "cli/image_file.h"
#include "device/firmware_update.h"
#include "fuzz_check.h"

using tarvel::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // fmemopen wants a buffer it may treat as its own, and none for an empty one.
  std::vector<std::uint8_t> bytes(data, data + size);
  bytes.push_back(0);
  FILE* file = ::fmemopen(bytes.data(), size, "rb");
  if (file == nullptr) {
    Check(size == 0);
    return 0;
  }
  const auto read = tarvel::cli::ReadImage(file, "fuzz.bin");
  ::fclose(file);
  tarvel::fuzz::CheckValueOrReason(read);
  Check(read.ok() == (size > 0 && size <= std::size_t{tarvel::kMaxImageBytes}));
  if (read) {
    Check(std::equal(read->begin(), read->end(), data, data + size));
  }
  return 0;
}
