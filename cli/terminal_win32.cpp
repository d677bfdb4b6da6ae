/*
 * Answers the questions about the standard streams through the Windows console API and measures
 * the visible window, not the scroll-back buffer behind it. The two pipe functions have no effect
 * here: a caller asking whether the reader has gone is told no, and so reports a failed write as
 * an error.
 */
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "cli/terminal.h"

namespace tarvel::cli {

bool StandardErrorIsTerminal() {
  return _isatty(_fileno(stderr)) != 0;
}

std::optional<int> StandardErrorColumns() {
  const HANDLE console = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!StandardErrorIsTerminal() || !GetConsoleMode(console, &mode) ||
      !GetConsoleScreenBufferInfo(console, &info)) {
    return std::nullopt;
  }
  // The rows of several ports move the cursor with escape sequences.
  if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0 &&
      !SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
    return std::nullopt;
  }
  // Both edges are inclusive: a window from column 0 to 119 is 120 wide.
  return info.srWindow.Right - info.srWindow.Left + 1;
}

std::optional<int> StandardOutputColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) {
    return std::nullopt;  // a pipe or a file
  }
  return info.srWindow.Right - info.srWindow.Left + 1;
}

bool StandardInputIsTerminal() {
  return _isatty(_fileno(stdin)) != 0;
}

void PrepareStandardStreams() {}

bool StandardOutputReaderGone() {
  return false;
}

void EndAsClosedPipe() {}

}  // namespace tarvel::cli
