// The process's standard streams: whether they are interactive terminals, and keeping their
// numbers taken.
#pragma once

#include <optional>

namespace tarvel::cli {

bool StandardErrorIsTerminal();
// The width of the terminal that standard error shows on; nothing when it is no terminal, or one
// that cannot move its cursor up (an old Windows console), where progress goes as log lines.
std::optional<int> StandardErrorColumns();
// The width of the terminal that standard output shows on; nothing when it is no terminal.
std::optional<int> StandardOutputColumns();
// A question can be asked only where someone can answer it.
bool StandardInputIsTerminal();

// Makes a failed write to standard output an error that the tool sees and reports, never the end
// of the process or a write somewhere else:
// - A process started with standard output closed ("tarvelctl version >&-") would get the serial
//   port as descriptor 1 and print its results onto the repeater's line. Any of the three
//   standard descriptors found closed is taken by the null device opened the other way round, so
//   that writes to it fail and reads find nothing.
// - A closed pipe (tarvelctl timings | head -1) gives the write an error instead of SIGPIPE, so
//   that an update is never cut off halfway by the reader of its output going away.
// Does nothing on Windows, where neither happens.
void PrepareStandardStreams();

// Whatever read standard output has gone: a pipe or socket with no reader any more.
bool StandardOutputReaderGone();
// Ends the process as SIGPIPE ends the tools of a pipeline, quietly and with the status shells
// know (141); returns only where no such signal exists.
void EndAsClosedPipe();

}  // namespace tarvel::cli
