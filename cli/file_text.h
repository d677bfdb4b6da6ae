// Reading the files the operator names: the same refusals, with the system's reason, whatever
// the file holds.
#pragma once

#include <string>
#include <string_view>

#include "link/outcome.h"

namespace tarvel::cli {

// "cannot read WHAT PATH: REASON", the reason from the system's error number (none for 0).
std::string CannotRead(std::string_view what, const std::string& path, int error);

// Whether PATH is no folder, or "WHAT PATH is a folder, not a file"; a folder opens as a stream
// on some systems and fails only at the first read, with a reason that names no folder.
Outcome<Done, std::string> CheckNotFolder(std::string_view what, const std::string& path);

// The whole file as text; "-" is standard input.
Outcome<std::string, std::string> ReadTextFile(std::string_view what, const std::string& path);

// A record file as ReadTextFile reads it, but under the record file's shared lock: a line that a
// station is appending meanwhile is read whole or not at all, never half.
Outcome<std::string, std::string> ReadRecordFileText(const std::string& path);

}  // namespace tarvel::cli
