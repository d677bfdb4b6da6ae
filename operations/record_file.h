// The record file: JSON Lines that must survive a kill -9, a power cut and several stations
// writing at once. Each line goes in one write under an exclusive lock on the file (on POSIX from a
// short-lived writer process, which a kill -9 of the program does not cut short), and is on the
// disk (fsync) before the call returns, so a front end shows a unit's outcome only once its record
// is safe. A last line that a cut-off write left without its newline is first closed with one, so
// the new line starts a line of its own (`records` then names the torn one). A reader takes a
// shared lock, so that it never sees a line that a writer is still appending. Native only (POSIX
// and Win32 back-ends); the page keeps no record file.
#pragma once

#include <string>
#include <string_view>

#include "link/outcome.h"

namespace tarvel {

// A line that is on the disk.
struct RecordAppended {
  bool closed_torn_line = false;  // the file did not end in a newline; one was written first
};

// Appends `line` (one line, ending in "\n") to the file at `path`, which is created when missing;
// or says why it is not on the disk ("cannot open records.jsonl: Permission denied"). Safe from
// several threads and processes at once (the lock is flock on POSIX, which also holds between
// threads, and a lock of the file's whole range on Windows).
Outcome<RecordAppended, std::string> AppendRecordLine(const std::string& path,
                                                      std::string_view line);

// The whole file at `path`, read under a shared lock: an append under way is waited for, so every
// line read is whole unless a cut-off write left it torn. Or why it cannot be read ("cannot read
// record file records.jsonl: No such file or directory").
Outcome<std::string, std::string> ReadRecordFile(const std::string& path);

}  // namespace tarvel
