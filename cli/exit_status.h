// tarvelctl's exit statuses, part of its interface for scripts.
#pragma once

namespace tarvel::cli {

inline constexpr int kExitSuccess = 0;
// No valid reply, a reply with the wrong code, or a configuration that did not read back.
inline constexpr int kExitCommunicationFailure = 1;
inline constexpr int kExitUsageError = 2;
inline constexpr int kExitPortOpenFailure = 3;

}  // namespace tarvel::cli
