// Whether a standard stream of this process is an interactive terminal.
#pragma once

namespace tarvel::cli {

bool StandardErrorIsTerminal();

}  // namespace tarvel::cli
