/*
 * Returns the system's host name, or an empty string when it cannot be read.
 */
#include <unistd.h>

#include "cli/record_options.h"

namespace tarvel::cli {

std::string HostName() {
  char name[256] = {};
  // The last byte stays zero, so even a cut-off name ends properly.
  if (::gethostname(name, sizeof name - 1) != 0) {
    return {};
  }
  return name;
}

}  // namespace tarvel::cli
