/*
 * Makes a folder under a random name, trying again while names are taken, and deletes the tree in
 * the destructor. An empty path_ means there is nothing to remove. The two text helpers open files
 * in binary mode.
 */
#include "scratch_folder.h"

#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

namespace tarvel::testing {

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder(std::string_view prefix) {
  std::error_code error;
  const fs::path base = fs::temp_directory_path(error);
  if (error) {
    return;
  }
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate =
        base / ("tarvel-" + std::string(prefix) + "-" + std::to_string(random()));
    // false with no error: the name was taken, so another is tried.
    if (fs::create_directory(candidate, error)) {
      // Stores an absolute path with symbolic links resolved.
      path_ = fs::canonical(candidate, error);
      if (error) {
        fs::remove(candidate, error);
        path_.clear();
      }
      return;
    }
    // A real error, such as a denied write, would not go away with another name.
    if (error) {
      return;
    }
  }
}

ScratchFolder::~ScratchFolder() {
  if (!path_.empty()) {
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteText(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace tarvel::testing
