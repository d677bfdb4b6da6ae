/*
 * Parses the listen option by splitting at the last colon, checking the host's brackets, then
 * reading the port strictly.
 */
#include "cli/exporter/listen_address.h"

#include <charconv>
#include <system_error>

namespace tarvel::cli {

Outcome<ListenAddress, std::string> ParseListenAddress(std::string_view text) {
  const std::string refused =
      "--listen takes ADDRESS:PORT (127.0.0.1:9852, [::1]:9852, :9852), not '" + std::string(text) +
      "'";
  // The last colon splits, since an IPv6 host has its own: "[::1]:9852" gives "[::1]" and "9852".
  // "[::1]" without a port splits inside the brackets and is refused below.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) {
    return FailWith(refused);
  }
  std::string_view host = text.substr(0, colon);
  const std::string_view port_text = text.substr(colon + 1);
  if (host.starts_with('[')) {
    // Below three characters there is nothing between the brackets, as in "[]:9852".
    if (!host.ends_with(']') || host.size() < 3) {
      return FailWith(refused);
    }
    host = host.substr(1, host.size() - 2);
  } else if (host.find(':') != std::string_view::npos) {
    return FailWith(refused + ": an IPv6 address goes in brackets");
  }
  int port = -1;
  const auto [end, error] =
      std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  // from_chars stops at the first character that is no digit, so "80x" is caught by end, "-1" by
  // the range and "99999999999" by error.
  if (port_text.empty() || error != std::errc() || end != port_text.data() + port_text.size() ||
      port < 0 || port > 65535) {
    return FailWith(refused + ": the port is a number from 0 to 65535");
  }
  ListenAddress address;
  address.host = host.empty() ? "0.0.0.0" : std::string(host);
  address.port = port;
  return address;
}

}  // namespace tarvel::cli
