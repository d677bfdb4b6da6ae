/*
 * Turns what is typed after -p into device names. IsPortFilter sorts the specs: a device name
 * passes through without a look at the port list, while a filter is compared by PortMatches with
 * the ports of a list that the caller supplies. SelectPorts resolves a whole command line this way
 * and refuses a filter with no match or too many; CheckFiltersMatch asks only whether something
 * matches. Nothing here queries the system or keeps state, so a result is as current as the list
 * passed in.
 */
#include "cli/port_selection.h"

#include <algorithm>
#include <cctype>

namespace tarvel::cli {
namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

// "0x0403" and "0403" name the same id.
std::string HexId(std::string_view text) {
  // Only the typed id is normalised: PortMatches compares it with the stored one as it stands, so
  // PortIdentity has to hold its ids in lower case and without "0x". Lowering comes first so that
  // "0X0403" loses its prefix too.
  std::string id = Lower(text);
  if (id.starts_with("0x")) {
    id.erase(0, 2);
  }
  return id;
}

bool Contains(std::string_view text, std::string_view part) {
  // find reports an empty part at position 0 of any text, so without this test a bare "id:" would
  // match every port.
  return !part.empty() && Lower(text).find(Lower(part)) != std::string::npos;
}

std::string Describe(const SerialPortInfo& port) {
  const std::string identity = IdentitySummary(port.identity);
  return identity.empty() ? port.name : port.name + " (" + identity + ")";
}

std::string NoMatchText(const std::string& spec) {
  return "no serial port matches '" + spec + "' (see tarvelctl ports)";
}

}  // namespace

bool IsPortFilter(std::string_view spec) {
  return spec.starts_with("usb:") || spec.starts_with("serial:") || spec.starts_with("id:");
}

bool PortMatches(std::string_view filter, const SerialPortInfo& port) {
  const PortIdentity& id = port.identity;
  if (filter.starts_with("usb:")) {
    const std::string_view ids = filter.substr(4);
    const std::size_t colon = ids.find(':');
    // Without a colon substr(0, npos) takes the whole text, so "usb:0403" accepts any product of
    // that vendor and "usb:0403:6001" just the one. An empty vendor has to fail, or "usb:" would
    // match ports that have no USB id.
    const std::string vendor = HexId(ids.substr(0, colon));
    if (vendor.empty() || vendor != id.vendor_id) {
      return false;
    }
    return colon == std::string_view::npos || HexId(ids.substr(colon + 1)) == id.product_id;
  }
  if (filter.starts_with("serial:")) {
    // Exact and case-sensitive, unlike "id:". The test for an empty number keeps a bare "serial:"
    // from matching ports without one.
    return !id.serial_number.empty() && filter.substr(7) == id.serial_number;
  }
  if (filter.starts_with("id:")) {
    return Contains(id.by_id, filter.substr(3)) || Contains(id.friendly_name, filter.substr(3));
  }
  return false;
}

Outcome<Done, std::string> CheckFiltersMatch(std::span<const std::string> specs,
                                             std::span<const SerialPortInfo> ports) {
  for (const std::string& spec : specs) {
    if (IsPortFilter(spec) && std::none_of(ports.begin(), ports.end(), [&](const auto& port) {
          return PortMatches(spec, port);
        })) {
      return NoMatchText(spec);
    }
  }
  return Done{};
}

Outcome<std::vector<std::string>, std::string> SelectPorts(std::span<const std::string> specs,
                                                           std::span<const SerialPortInfo> ports,
                                                           bool every_match) {
  std::vector<std::string> names;
  const auto add = [&](const std::string& name) {
    // Searching the list itself keeps the order given: COM4 followed by a filter that matches COM3
    // and COM4 gives COM4, COM3.
    if (std::find(names.begin(), names.end(), name) == names.end()) {
      names.push_back(name);
    }
  };
  for (const std::string& spec : specs) {
    if (!IsPortFilter(spec)) {
      add(spec);
      continue;
    }
    std::vector<const SerialPortInfo*> matches;
    for (const SerialPortInfo& port : ports) {
      if (PortMatches(spec, port)) {
        matches.push_back(&port);
      }
    }
    if (matches.empty()) {
      return FailWith(NoMatchText(spec));
    }
    // Counts the matches before duplicates are dropped: a filter that matches two ports is refused
    // even when one of them is already in names.
    if (matches.size() > 1 && !every_match) {
      std::string candidates;
      for (const SerialPortInfo* port : matches) {
        candidates += "\n  " + Describe(*port);
      }
      return FailWith("'" + spec + "' matches " + std::to_string(matches.size()) +
                      " ports; name one, or give --every-match to use them all:" + candidates);
    }
    for (const SerialPortInfo* port : matches) {
      add(port->name);
    }
  }
  return names;
}

std::string IdentitySummary(const PortIdentity& identity) {
  std::vector<std::string> parts;
  if (!identity.vendor_id.empty()) {
    std::string usb = identity.vendor_id + ":" + identity.product_id;
    if (!identity.serial_number.empty()) {
      usb += " serial " + identity.serial_number;
    }
    parts.push_back(usb);
  } else if (!identity.serial_number.empty()) {
    parts.push_back("serial " + identity.serial_number);
  }
  std::string maker = identity.manufacturer;
  const std::string& product = identity.product.empty() ? identity.friendly_name : identity.product;
  if (!product.empty()) {
    maker += (maker.empty() ? "" : " ") + product;
  }
  if (!maker.empty()) {
    parts.push_back(maker);
  }
  if (!identity.driver.empty()) {
    parts.push_back(identity.driver);
  }
  std::string summary;
  for (const std::string& part : parts) {
    summary += (summary.empty() ? "" : ", ") + part;
  }
  return summary;
}

}  // namespace tarvel::cli
