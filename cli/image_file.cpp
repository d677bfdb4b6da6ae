/*
 * Loads an image file into memory under the image size rule. ReadImageFile settles what can be
 * told from the path and opens the file; ReadImage does the reading for any open stream and leaves
 * closing it to the caller.
 */
#include "cli/image_file.h"

#include <cerrno>
#include <memory>

#include "base/unique_file.h"
#include "cli/file_text.h"
#include "device/firmware_update.h"
#include "operations/image_check.h"

namespace tarvel::cli {
namespace {

constexpr std::string_view kWhat = "image file";

}  // namespace

Outcome<std::vector<std::uint8_t>, std::string> ReadImage(std::FILE* file,
                                                          const std::string& path) {
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[64 * 1024];
  // Read at most one chunk beyond the limit, so a huge file is refused without loading it whole.
  while (bytes.size() <= static_cast<std::size_t>(kMaxImageBytes)) {
    // Cleared before each read so that a failure which sets no errno is not reported with an older
    // reason.
    errno = 0;
    const std::size_t got = std::fread(chunk, 1, sizeof chunk, file);
    bytes.insert(bytes.end(), chunk, chunk + got);
    // A short read means the end or an error, and only ferror tells which. A file of exactly 64
    // KiB needs a second read, which returns 0.
    if (got < sizeof chunk) {
      if (std::ferror(file)) {
        return FailWith(CannotRead(kWhat, path, errno));
      }
      break;
    }
  }
  // An oversized file leaves the loop with more than kMaxImageBytes in hand, so this check refuses
  // it rather than passing on a truncated image.
  if (const Outcome<Done, std::string> size =
          CheckImageSize(static_cast<std::int64_t>(bytes.size()));
      !size) {
    return FailWith("image file " + path + " " + size.error());
  }
  return bytes;
}

Outcome<std::vector<std::uint8_t>, std::string> ReadImageFile(const std::string& path) {
  if (path.empty()) {
    return FailWith("--image needs a file name (leave --image out for the carried image)");
  }
  // Tested before opening, because on Linux fopen opens a folder for reading and only the read
  // fails.
  if (const Outcome<Done, std::string> file = CheckNotFolder(kWhat, path); !file) {
    return FailWith(file.error());
  }
  errno = 0;
  const UniqueFile file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    return FailWith(CannotRead(kWhat, path, errno));
  }
  return ReadImage(file.get(), path);
}

}  // namespace tarvel::cli
