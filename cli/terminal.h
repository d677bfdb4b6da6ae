// The process's standard streams: whether they are interactive terminals, and keeping their
// numbers taken.
#pragma once

namespace tarvel::cli {

bool StandardErrorIsTerminal();
// A question can be asked only where someone can answer it.
bool StandardInputIsTerminal();

// Makes a failed write to standard output an error that the tool sees and reports, never the end
// of the process or a write somewhere else:
// - A process started with standard output closed ("tarvelctl version >&-") would get the serial
//   port as descriptor 1 and print its results onto the repeater's line. Any of the three
//   standard descriptors found closed is taken by the null device opened the other way round, so
//   that writes to it fail and reads find nothing.
// - A closed pipe (tarvelctl timings | head -1) gives the write an error instead of SIGPIPE.
// Does nothing on Windows, where neither happens.
void PrepareStandardStreams();

}  // namespace tarvel::cli
