/*
 * Decides whether the port text of a request may be opened. Admits takes the steps in order:
 * CheckTargetText refuses malformed texts, Named accepts an exact -p or --allow text, and
 * AllowsDevice tests what is left against the listed ports. The constructor checks nothing, so
 * --allow texts have to pass CheckAllow first.
 */
#include "cli/exporter/target_access.h"

#include <fnmatch.h>

#include <algorithm>
#include <utility>

#include "cli/port_selection.h"

namespace tarvel::cli {
namespace {

bool IsPattern(std::string_view allow) {
  return allow.find_first_of("*?[") != std::string_view::npos;
}

// The pattern covers the whole device path: '*' and '?' never stand for '/', and a leading '.' of
// a path's part must be written.
bool Covers(const std::string& pattern, std::string_view device) {
  // fnmatch needs text that ends in a null character, which a string_view does not promise.
  const std::string path(device);
  return ::fnmatch(pattern.c_str(), path.c_str(), FNM_PATHNAME | FNM_PERIOD) == 0;
}

}  // namespace

Outcome<Done, std::string> CheckAllow(std::string_view allow) {
  const std::string quoted = "'--allow " + std::string(allow) + "'";
  if (allow.empty()) {
    return FailWith("--allow takes a port, a filter or a pattern, not an empty text");
  }
  if (const Outcome<Done, std::string> text = CheckTargetText(allow); !text) {
    return quoted + ": " + text.error();
  }
  if (IsPattern(allow)) {
    if (IsPortFilter(allow)) {
      return quoted + ": a filter takes no pattern; a pattern is over device paths (/dev/ttyUSB*)";
    }
    if (!allow.starts_with('/')) {
      return quoted + ": a pattern is over device paths, starting with / (/dev/ttyUSB*)";
    }
  }
  return Done{};
}

Outcome<Done, std::string> CheckTargetText(std::string_view target) {
  if (target.empty()) {
    return FailWith("an empty target");
  }
  if (target.size() > kMaxTargetLength) {
    return "a target longer than " + std::to_string(kMaxTargetLength) + " characters";
  }
  // Without the cast a signed char would make UTF-8 bytes negative: 0xC3 would count as -61, below
  // 0x20, and be refused.
  if (std::any_of(target.begin(), target.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
    return FailWith("a target with control characters");
  }
  return Done{};
}

TargetAccess::TargetAccess(std::vector<std::string> ports, std::vector<std::string> allow)
    : ports_(std::move(ports)), allow_(std::move(allow)) {}

bool TargetAccess::Named(std::string_view target) const {
  const auto same = [&](const std::string& text) { return text == target; };
  // An --allow pattern is left out: the target "/dev/ttyUSB*" would otherwise match its own text
  // and pass without the port list.
  return std::any_of(ports_.begin(), ports_.end(), same) ||
         std::any_of(allow_.begin(), allow_.end(),
                     [&](const std::string& text) { return !IsPattern(text) && same(text); });
}

bool TargetAccess::AllowsDevice(std::string_view device,
                                std::span<const SerialPortInfo> listed) const {
  const auto port = std::find_if(listed.begin(), listed.end(),
                                 [&](const SerialPortInfo& info) { return info.name == device; });
  // Looked up before any --allow text, so even a device allowed by its exact name is refused here
  // while it is not listed.
  if (port == listed.end()) {
    return false;
  }
  return std::any_of(allow_.begin(), allow_.end(), [&](const std::string& allow) {
    if (IsPattern(allow)) {
      return Covers(allow, port->name);
    }
    if (IsPortFilter(allow)) {
      return PortMatches(allow, *port);
    }
    return allow == port->name;
  });
}

bool TargetAccess::Admits(std::string_view target, std::span<const SerialPortInfo> listed) const {
  if (!CheckTargetText(target)) {
    return false;
  }
  if (Named(target)) {
    return true;
  }
  // With "serial:FT12AB34" allowed, that very text passes through Named, but the filter
  // "serial:FT12" ends here.
  return !IsPortFilter(target) && AllowsDevice(target, listed);
}

}  // namespace tarvel::cli
