#include <io.h>

#include <cstdio>

#include "cli/terminal.h"

namespace tarvel::cli {

bool StandardErrorIsTerminal() {
  return _isatty(_fileno(stderr)) != 0;
}

bool StandardInputIsTerminal() {
  return _isatty(_fileno(stdin)) != 0;
}

void PrepareStandardStreams() {}

}  // namespace tarvel::cli
