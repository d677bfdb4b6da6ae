// tarvelctl exporter: the repeaters' counters, configuration and version for Prometheus.
#pragma once

namespace CLI {
class App;
}

namespace tarvel::cli {

struct Tool;

void SetupExporterCommand(CLI::App& app, Tool& tool);

}  // namespace tarvel::cli
