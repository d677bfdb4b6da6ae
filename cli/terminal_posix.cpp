#include <unistd.h>

#include "cli/terminal.h"

namespace tarvel::cli {

bool StandardErrorIsTerminal() {
  return isatty(STDERR_FILENO) == 1;
}

}  // namespace tarvel::cli
