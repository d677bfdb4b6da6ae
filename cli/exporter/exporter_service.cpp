#include "cli/exporter/exporter_service.h"

#include <algorithm>

#include "cli/exporter/metrics_text.h"
#include "cli/exporter/repeater_metrics.h"
#include "cli/port_selection.h"

namespace tarvel::cli {
namespace {

HttpResponse Plain(int status, std::string body) {
  HttpResponse response;
  response.status = status;
  response.body = std::move(body) + "\n";
  return response;
}

constexpr const char* kLandingPage =
    "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
    "<title>tarvelctl exporter</title></head><body>\n<h1>tarvelctl exporter</h1>\n"
    "<p><a href=\"metrics\">metrics</a>: the repeaters given with -p.</p>\n"
    "<p>probe?target=PORT: one repeater that -p or --allow names.</p>\n</body></html>\n";

}  // namespace

ExporterService::ExporterService(ExporterOptions options, SourceEnvironment environment)
    : environment_(std::move(environment)),
      access_(options.ports, options.allow),
      auth_(std::move(options.users)) {
  for (const std::string& port : options.ports) {
    // The same port given twice is read once.
    if (std::none_of(sources_.begin(), sources_.end(),
                     [&](const auto& source) { return source->spec() == port; })) {
      sources_.push_back(std::make_unique<RepeaterSource>(
          port, environment_,
          std::function<bool(const std::string&, const std::vector<SerialPortInfo>&)>(), bell_));
    }
  }
}

HttpResponse ExporterService::Respond(const HttpRequest& request) {
  if (!auth_.Admits(request.authorization)) {
    HttpResponse response = Plain(401, "Unauthorized");
    response.headers.emplace_back("WWW-Authenticate",
                                  std::string("Basic realm=\"") + kAuthRealm + "\"");
    return response;
  }
  if (request.method != "GET" && request.method != "HEAD") {
    HttpResponse response = Plain(405, "Method not allowed: the exporter only reads");
    response.headers.emplace_back("Allow", "GET, HEAD");
    return response;
  }
  const bool gzip = request.accept_encoding && AcceptsGzip(*request.accept_encoding);
  if (request.path == "/metrics") {
    return Metrics(gzip);
  }
  if (request.path == "/probe") {
    return Probe(request, gzip);
  }
  if (request.path == "/") {
    HttpResponse response;
    response.content_type = "text/html; charset=utf-8";
    response.body = kLandingPage;
    return response;
  }
  return Plain(404, "Not found: the exporter serves /metrics and /probe?target=PORT");
}

HttpResponse ExporterService::MetricsAnswer(std::span<const RepeaterScrape> scrapes, bool gzip) {
  const MetricsPieces pieces(scrapes);
  HttpResponse response;
  response.content_type = kMetricsContentType;
  // A cache between keeps the two codings apart.
  response.headers.emplace_back("Vary", "Accept-Encoding");
  if (gzip) {
    std::unique_ptr<GzipWriter> writer = gzip_writers_.Take();
    for (const std::string_view piece : pieces.pieces()) {
      writer->Write(piece);
    }
    std::optional<std::string> body = writer->Finish();
    gzip_writers_.GiveBack(std::move(writer));
    if (body) {
      response.body = std::move(*body);
      response.headers.emplace_back("Content-Encoding", "gzip");
      return response;
    }
  }
  response.body = pieces.Text();
  return response;
}

HttpResponse ExporterService::Metrics(bool gzip) {
  std::vector<RepeaterScrape> scrapes(sources_.size());
  // One port list for all of the scrape's reads, made if one of them needs it.
  auto ports = std::make_shared<ScrapePorts>(environment_.list_ports);
  if (sources_.size() == 1) {
    scrapes[0] = sources_[0]->Scrape(ports);
  } else {
    // Side by side, each in its source's thread: a scrape of many takes about as long as one read.
    std::vector<RepeaterSource::Ticket> tickets;
    tickets.reserve(sources_.size());
    for (const std::unique_ptr<RepeaterSource>& source : sources_) {
      tickets.push_back(source->AskScrape(ports));
    }
    bell_->Ring();
    for (std::size_t i = 0; i < sources_.size(); ++i) {
      scrapes[i] = sources_[i]->AwaitScrape(tickets[i]);
    }
  }
  return MetricsAnswer(scrapes, gzip);
}

HttpResponse ExporterService::Probe(const HttpRequest& request, bool gzip) {
  std::vector<std::string> targets;
  for (const auto& [name, value] : request.params) {
    if (name == "target") {
      targets.push_back(value);
    }
  }
  if (targets.size() != 1) {
    return Plain(400, targets.empty() ? "Bad request: /probe needs ?target=PORT"
                                      : "Bad request: one target a probe");
  }
  const std::string& target = targets.front();
  if (const Outcome<Done, std::string> text = CheckTargetText(target); !text) {
    return Plain(400, "Bad request: " + text.error());
  }
  const bool named = access_.Named(target);
  // One port list for the check and the read.
  auto ports = std::make_shared<ScrapePorts>(environment_.list_ports);
  if (!named && !access_.Admits(target, ports->Get())) {
    return Plain(403, "Forbidden: the target is no port that -p or --allow names: " + target);
  }
  RepeaterSource* source = ProbeSource(target, named);
  if (source == nullptr) {
    return Plain(503, "Service unavailable: too many probe targets");
  }
  const RepeaterScrape scrape = source->Scrape(std::move(ports));
  return MetricsAnswer(std::span(&scrape, 1), gzip);
}

RepeaterSource* ExporterService::ProbeSource(const std::string& target, bool named) {
  // A port of -p has one source: its probes and /metrics share its reads and totals.
  for (const std::unique_ptr<RepeaterSource>& source : sources_) {
    if (source->spec() == target) {
      return source.get();
    }
  }
  const std::lock_guard lock(probe_mutex_);
  if (const auto found = probe_sources_.find(target); found != probe_sources_.end()) {
    return found->second.get();
  }
  if (probe_sources_.size() >= kMaxProbeTargets) {
    return nullptr;
  }
  // A target that -p or --allow names is opened as -p would open it; any other only on a device
  // that the rules allow, checked again at every open (a filter may find another port later).
  std::function<bool(const std::string&, const std::vector<SerialPortInfo>&)> may_open;
  if (!named) {
    may_open = [this](const std::string& device, const std::vector<SerialPortInfo>& ports) {
      return access_.AllowsDevice(device, ports);
    };
  }
  auto source = std::make_unique<RepeaterSource>(target, environment_, std::move(may_open));
  RepeaterSource* kept = source.get();
  probe_sources_.emplace(target, std::move(source));
  return kept;
}

}  // namespace tarvel::cli
