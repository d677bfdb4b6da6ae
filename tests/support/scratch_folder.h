// A folder of a test's own under the system's temporary folder, removed with all it holds when the
// object goes, and a file's whole text read and written.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tarvel::testing {

class ScratchFolder {
 public:
  // Named "tarvel-PREFIX-" and a random part, made anew (never one that was there).
  explicit ScratchFolder(std::string_view prefix);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // Empty when no folder could be made.
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// The file's bytes; empty when it cannot be read.
std::string ReadText(const std::filesystem::path& path);
// Writes bytes as they are (no line-end translation), replacing what the file held.
void WriteText(const std::filesystem::path& path, std::string_view bytes);

}  // namespace tarvel::testing
