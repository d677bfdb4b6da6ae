/*
 * Turns the YAML web configuration into a WebConfig, or into one error text. ParseWebConfig walks
 * the tree; its helpers throw Refusal at the first setting they cannot accept, and the handlers at
 * its end make that the error result, so a half-read configuration does not get out. Known runs on
 * a map before its values are read, and ReadTls relies on that. The certificate and key files are
 * only named here, not opened.
 */
#include "cli/exporter/web_config.h"

#include <yaml-cpp/yaml.h>

#include <exception>
#include <set>

namespace tarvel::cli {
namespace {

// Not derived from std::exception, so it needs the handler of its own in ParseWebConfig.
struct Refusal {
  std::string text;
};

// An empty name stays empty, so that ReadTls still sees the setting as not given. From the folder
// /etc/tarvel, exporter.crt becomes /etc/tarvel/exporter.crt.
std::string Resolved(const std::string& name, const std::string& folder) {
  if (name.empty() || name.front() == '/' || folder.empty()) {
    return name;
  }
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string Text(const YAML::Node& node, const std::string& key) {
  // A key with nothing after it is a null node, not a scalar, and is refused here.
  if (!node.IsScalar()) {
    throw Refusal{key + " takes a text"};
  }
  return node.as<std::string>();
}

void Known(const YAML::Node& map, const std::set<std::string>& keys, const std::string& where) {
  for (const auto& item : map) {
    // A list or map used as a key cannot be converted to text; as "?" it is refused like an
    // unknown key.
    const std::string key = item.first.IsScalar() ? item.first.as<std::string>() : "?";
    if (!keys.contains(key)) {
      std::string list;
      for (const std::string& known : keys) {
        list += (list.empty() ? "" : ", ") + known;
      }
      throw Refusal{where + "unknown key '" + key + "' (tarvelctl reads " + list + ")"};
    }
  }
}

bool IsTlsVersion(const std::string& version) {
  return version == "TLS10" || version == "TLS11" || version == "TLS12" || version == "TLS13";
}

bool IsBcryptHash(const std::string& hash) {
  // Checks length and prefix only; the rest of the text is not looked at.
  return hash.size() == 60 &&
         (hash.starts_with("$2a$") || hash.starts_with("$2b$") || hash.starts_with("$2y$"));
}

TlsServerConfig ReadTls(const YAML::Node& node, const std::string& folder) {
  if (!node.IsMap()) {
    throw Refusal{"tls_server_config takes cert_file and key_file"};
  }
  Known(
      node,
      {"cert_file", "key_file", "client_auth_type", "client_ca_file", "min_version", "max_version"},
      "tls_server_config: ");
  TlsServerConfig tls;
  for (const auto& item : node) {
    const std::string key = item.first.as<std::string>();
    const std::string value = Text(item.second, "tls_server_config: " + key);
    if (key == "cert_file") {
      tls.cert_file = Resolved(value, folder);
    } else if (key == "key_file") {
      tls.key_file = Resolved(value, folder);
    } else if (key == "client_ca_file") {
      tls.client_ca_file = Resolved(value, folder);
    } else if (key == "client_auth_type") {
      if (value == "RequireAndVerifyClientCert") {
        tls.require_client_cert = true;
      } else if (value != "NoClientCert") {
        throw Refusal{"tls_server_config: client_auth_type '" + value +
                      "' is not one tarvelctl knows (NoClientCert, RequireAndVerifyClientCert)"};
      }
    } else {
      // Only min_version and max_version get here. A key added to the list for Known needs a
      // branch above, or its value would be stored as max_version.
      if (!IsTlsVersion(value)) {
        throw Refusal{"tls_server_config: " + key + " '" + value +
                      "' is no TLS version (TLS10, TLS11, TLS12, TLS13)"};
      }
      (key == "min_version" ? tls.min_version : tls.max_version) = value;
    }
  }
  // Checked after the loop because the keys may come in any order.
  if (tls.cert_file.empty() || tls.key_file.empty()) {
    throw Refusal{"tls_server_config needs both cert_file and key_file"};
  }
  if (tls.require_client_cert && tls.client_ca_file.empty()) {
    throw Refusal{"tls_server_config: RequireAndVerifyClientCert needs client_ca_file"};
  }
  if (!tls.require_client_cert && !tls.client_ca_file.empty()) {
    throw Refusal{
        "tls_server_config: client_ca_file is used only with client_auth_type "
        "RequireAndVerifyClientCert"};
  }
  return tls;
}

}  // namespace

Outcome<WebConfig, std::string> ParseWebConfig(std::string_view text, const std::string& folder) {
  try {
    const YAML::Node root = YAML::Load(std::string(text));
    WebConfig config;
    if (root.IsNull()) {
      return config;  // an empty file: plain HTTP, no users
    }
    if (!root.IsMap()) {
      return FailWith(
          "the web configuration is no map of keys (tls_server_config, "
          "basic_auth_users)");
    }
    Known(root, {"tls_server_config", "basic_auth_users"}, "");
    // A key written with no value counts as absent, which here leaves plain HTTP.
    if (const YAML::Node tls = root["tls_server_config"]; tls && !tls.IsNull()) {
      config.tls = ReadTls(tls, folder);
    }
    if (const YAML::Node users = root["basic_auth_users"]; users && !users.IsNull()) {
      if (!users.IsMap()) {
        throw Refusal{"basic_auth_users takes names with their bcrypt hashes"};
      }
      for (const auto& item : users) {
        const std::string name = Text(item.first, "basic_auth_users: a name");
        const std::string hash = Text(item.second, "basic_auth_users: " + name);
        // HTTP basic authentication joins name and password with ':', so a name holding one would
        // be split in the wrong place.
        if (name.empty() || name.find(':') != std::string::npos) {
          throw Refusal{"basic_auth_users: '" + name + "' cannot be a name (empty, or with ':')"};
        }
        if (!IsBcryptHash(hash)) {
          throw Refusal{"basic_auth_users: " + name +
                        ": no bcrypt hash ($2y$, $2b$ or $2a$, 60 characters)"};
        }
        config.users[name] = hash;
      }
    }
    return config;
  } catch (const Refusal& refusal) {
    return FailWith(refusal.text);
  } catch (const YAML::Exception& error) {
    // YAML::Exception derives from std::exception and has to be caught before it, or the "not
    // YAML" prefix would be lost.
    return FailWith(std::string("not YAML: ") + error.what());
  } catch (const std::exception& error) {
    return FailWith(error.what());
  }
}

}  // namespace tarvel::cli
