/*
 * Registers the exporter subcommand and runs it. The options are checked first, and a bad one ends
 * the command with the usage status before a service exists. The web configuration is then read,
 * the service is built from the ports, filters and users, and Serve gets it along with the listen
 * address and the TLS settings. One log function is shared by the service's environment and the
 * server.
 */
#include "cli/exporter/cmd_exporter.h"

#include <CLI/CLI.hpp>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "cli/command_context.h"
#include "cli/exporter/exporter_service.h"
#include "cli/exporter/http_server.h"
#include "cli/exporter/target_access.h"
#include "cli/exporter/web_config.h"
#include "cli/file_text.h"

namespace tarvel::cli {
namespace {

// Loopback only unless asked: the counters are nobody's business beyond this machine by default.
constexpr const char* kDefaultListen = "127.0.0.1:9852";

struct ExporterCommandOptions {
  std::string listen = kDefaultListen;
  std::vector<std::string> allow;
  std::string web_config;
};

int RunExporter(Tool& tool, const ExporterCommandOptions& options) {
  const CommandContext context = tool.Context();
  const Outcome<ListenAddress, std::string> address = ParseListenAddress(options.listen);
  if (!address) {
    return Fail(context, kExitUsageError, address.error());
  }
  for (const std::string& allow : options.allow) {
    if (const Outcome<Done, std::string> allowed = CheckAllow(allow); !allowed) {
      return Fail(context, kExitUsageError, allowed.error());
    }
  }
  for (const std::string& port : tool.ports) {
    if (const Outcome<Done, std::string> text = CheckTargetText(port); !text) {
      return Fail(context, kExitUsageError, "-p: " + text.error());
    }
  }
  // Either option is enough. With --allow alone, /metrics has no sources to read and repeaters are
  // reached through /probe.
  if (tool.ports.empty() && options.allow.empty()) {
    return Fail(context, kExitUsageError,
                "the exporter has no repeater to read: give -p PORT (read on /metrics) or "
                "--allow FILTER (what /probe?target= may open)");
  }
  WebConfig web;
  if (!options.web_config.empty()) {
    const Outcome<std::string, std::string> text =
        ReadTextFile("the web configuration", options.web_config);
    if (!text) {
      return Fail(context, kExitUsageError, text.error());
    }
    // The file's folder goes to the parser along with its text: "/etc/tarvel/web.yml" gives
    // "/etc/tarvel", and a bare "web.yml" gives an empty folder.
    const std::size_t slash = options.web_config.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : options.web_config.substr(0, slash);
    Outcome<WebConfig, std::string> parsed = ParseWebConfig(*text, folder);
    if (!parsed) {
      return Fail(context, kExitUsageError, options.web_config + ": " + parsed.error());
    }
    web = std::move(*parsed);
  }

  // The log function is copied into the environment and handed to Serve, and a mutex cannot be
  // copied, so the copies share this one through the pointer. Holding it until the flush keeps
  // lines from different threads whole. The stream is captured by reference and must outlive each
  // copy.
  auto log_mutex = std::make_shared<std::mutex>();
  std::ostream& err = tool.err;
  const auto log = [log_mutex, &err](const std::string& line) {
    const std::lock_guard lock(*log_mutex);
    err << "tarvelctl exporter: " << line << '\n' << std::flush;
  };
  ExporterOptions service_options;
  service_options.ports = tool.ports;
  service_options.allow = options.allow;
  // Copied, not moved, because web.users is still counted for the log below.
  service_options.users = web.users;
  ExporterService service(std::move(service_options), SystemEnvironment(log));
  if (!tool.ports.empty()) {
    log("/metrics reads " + std::to_string(tool.ports.size()) +
        (tool.ports.size() == 1 ? " repeater" : " repeaters"));
  }
  if (!web.users.empty()) {
    log("basic authentication for " + std::to_string(web.users.size()) +
        (web.users.size() == 1 ? " user" : " users"));
  }
  // The service is a local of this function, so nothing may use it once Serve has returned. A
  // false result gives the same status as a serial port that would not open.
  return Serve(*address, web.tls, service, log) ? kExitSuccess : kExitPortOpenFailure;
}

}  // namespace

void SetupExporterCommand(CLI::App& app, Tool& tool) {
  // CLI11 keeps references to these fields and fills them while parsing, after this function has
  // returned. The callback's copy of the pointer keeps them alive until then.
  auto options = std::make_shared<ExporterCommandOptions>();
  CLI::App* exporter = app.add_subcommand(
      "exporter",
      "serve the repeaters' counters, configuration and version to Prometheus: /metrics for "
      "the ports given with -p, /probe?target=PORT for one that -p or --allow names; read-only");
  exporter
      ->add_option("--listen", options->listen,
                   "ADDRESS:PORT to serve on (default 127.0.0.1:9852; :PORT for every address)")
      ->expected(1);
  // One value for each --allow, with repeats gathered: "--allow a --allow b" gives both, while in
  // "--allow a b" the b is not taken as a second filter.
  exporter
      ->add_option("--allow", options->allow,
                   "what /probe?target= may open: a port as -p takes it (usb:, serial:, id: "
                   "filters too) or a shell pattern over device paths ('/dev/ttyUSB*'); "
                   "repeatable; nothing by default")
      ->expected(1)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  exporter->add_option("--web-config", options->web_config,
                       "FILE with TLS and basic authentication, in the web configuration format "
                       "of Prometheus's exporters");
  // The callback returns nothing, so the exit status goes out through tool, which is held by
  // reference and must still exist when the command line is parsed.
  exporter->callback([&tool, options] { tool.exit_status = RunExporter(tool, *options); });
}

}  // namespace tarvel::cli
