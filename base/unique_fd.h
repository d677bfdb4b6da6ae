// Owner of one POSIX file descriptor.
#pragma once

#include <unistd.h>

#include "base/unique_resource.h"

namespace tarvel {

struct FdTraits {
  using Handle = int;
  static int None() { return -1; }
  static bool Valid(int fd) { return fd >= 0; }
  static void Close(int fd) { ::close(fd); }
};
using UniqueFd = UniqueResource<FdTraits>;

}  // namespace tarvel
