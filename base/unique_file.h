// A C stream that closes itself.
#pragma once

#include <cstdio>

#include "base/unique_resource.h"

namespace tarvel {

struct FileTraits {
  using Handle = std::FILE*;
  static std::FILE* None() { return nullptr; }
  static bool Valid(std::FILE* file) { return file != nullptr; }
  static void Close(std::FILE* file) { std::fclose(file); }
};
using UniqueFile = UniqueResource<FileTraits>;

}  // namespace tarvel
