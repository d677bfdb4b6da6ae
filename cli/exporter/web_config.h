// The web configuration file that Prometheus's own exporters read (--web.config.file there,
// --web-config here), in YAML:
//
//   tls_server_config:
//     cert_file: exporter.crt        # relative names: from the file's folder
//     key_file: exporter.key
//     client_auth_type: RequireAndVerifyClientCert   # or NoClientCert (the default)
//     client_ca_file: clients.crt
//     min_version: TLS12             # TLS10 .. TLS13
//     max_version: TLS13
//   basic_auth_users:
//     prometheus: $2y$10$...         # bcrypt hashes (htpasswd -nBC 10 "" | tr -d ':\n')
//
// Keys it does not know are refused rather than left unheeded: a setting that seems to protect
// the exporter but does nothing is worse than an error.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "link/outcome.h"

namespace tarvel::cli {

struct TlsServerConfig {
  std::string cert_file;
  std::string key_file;
  std::string client_ca_file;  // empty: none
  bool require_client_cert = false;
  std::string min_version;  // "TLS12"; empty: the library's default
  std::string max_version;
};

struct WebConfig {
  std::optional<TlsServerConfig> tls;
  std::map<std::string, std::string> users;  // name, bcrypt hash
};

// The file's text, its folder for relative file names. Errors name the key.
Outcome<WebConfig, std::string> ParseWebConfig(std::string_view text, const std::string& folder);

}  // namespace tarvel::cli
