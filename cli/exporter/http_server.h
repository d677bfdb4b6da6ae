// The exporter's HTTP (and HTTPS) server, on cpp-httplib: every request goes to the service; the
// server ends on SIGINT or SIGTERM.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "cli/exporter/exporter_service.h"
#include "cli/exporter/listen_address.h"
#include "cli/exporter/web_config.h"

namespace tarvel::cli {

// Serves until SIGINT or SIGTERM; false when it could not start (why in the log). Each line of
// the log without its end.
bool Serve(const ListenAddress& address, const std::optional<TlsServerConfig>& tls,
           ExporterService& service, const std::function<void(const std::string&)>& log);

}  // namespace tarvel::cli
