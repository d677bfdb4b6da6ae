/*
 * Reads a whole file or standard input into a string and turns failures into messages for the
 * operator. Both readers look for "-" first and refuse folders through CheckNotFolder before they
 * open a path; record files then go to ReadRecordFile.
 */
#include "cli/file_text.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "operations/record_file.h"

namespace tarvel::cli {

std::string CannotRead(std::string_view what, const std::string& path, int error) {
  std::string text = "cannot read ";
  text.append(what);
  text += " " + path;
  if (error != 0) {
    text += ": ";
    text += std::strerror(error);
  }
  return text;
}

Outcome<Done, std::string> CheckNotFolder(std::string_view what, const std::string& path) {
  std::error_code error;
  // With the error code this reports no failure by exception; a missing path counts as no folder,
  // and the open that follows reports it.
  if (!std::filesystem::is_directory(path, error)) {
    return Done{};
  }
  std::string text(what);
  return text + " " + path + " is a folder, not a file";
}

Outcome<std::string, std::string> ReadTextFile(std::string_view what, const std::string& path) {
  if (path == "-") {
    std::string text(std::istreambuf_iterator<char>(std::cin), {});
    if (std::cin.bad()) {
      return FailWith(CannotRead(what, "standard input", 0));
    }
    return text;
  }
  if (const Outcome<Done, std::string> file = CheckNotFolder(what, path); !file) {
    return FailWith(file.error());
  }
  // Cleared so that an open that fails without setting errno gives no reason, instead of one left
  // by an earlier call.
  errno = 0;
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return FailWith(CannotRead(what, path, errno));
  }
  std::string text(std::istreambuf_iterator<char>(file), {});
  if (file.bad()) {
    return FailWith(CannotRead(what, path, errno));
  }
  return text;
}

Outcome<std::string, std::string> ReadRecordFileText(const std::string& path) {
  constexpr std::string_view kWhat = "record file";
  if (path == "-") {
    return ReadTextFile(kWhat, path);
  }
  if (const Outcome<Done, std::string> file = CheckNotFolder(kWhat, path); !file) {
    return FailWith(file.error());
  }
  return ReadRecordFile(path);
}

}  // namespace tarvel::cli
