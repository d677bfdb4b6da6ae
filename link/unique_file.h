// A C stream that closes itself.
#pragma once

#include <cstdio>
#include <memory>

namespace tarvel {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace tarvel
