// What the exporter answers, apart from HTTP itself (which cpp-httplib does): the routes, the
// targets a probe may open, basic authentication, and the repeaters' sources. Read-only: no route
// writes anything to a repeater.
//   GET /metrics              every repeater given with -p
//   GET /probe?target=PORT    one repeater, for a Prometheus that scrapes many through one exporter
//   GET /                     a short page with links to both
// A request it cannot serve gets a 4xx status and a one-line reason, never a crash.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "cli/exporter/basic_auth.h"
#include "cli/exporter/gzip_text.h"
#include "cli/exporter/repeater_source.h"
#include "cli/exporter/target_access.h"

namespace tarvel::cli {

struct HttpRequest {
  std::string method;                                       // "GET"
  std::string path;                                         // "/probe", decoded, without the query
  std::vector<std::pair<std::string, std::string>> params;  // the query, decoded
  std::optional<std::string> authorization;                 // the Authorization header
  std::optional<std::string> accept_encoding;               // the Accept-Encoding header
};

struct HttpResponse {
  int status = 200;
  std::string content_type = "text/plain; charset=utf-8";
  std::string body;  // in the coding that a Content-Encoding header names, if there is one
  std::vector<std::pair<std::string, std::string>> headers;
};

struct ExporterOptions {
  std::vector<std::string> ports;            // -p as given
  std::vector<std::string> allow;            // --allow as given
  std::map<std::string, std::string> users;  // basic_auth_users; empty: no authentication
};

// Probe targets kept at most (each keeps its running totals); a target beyond them is refused.
inline constexpr std::size_t kMaxProbeTargets = 1024;

class ExporterService {
 public:
  ExporterService(ExporterOptions options, SourceEnvironment environment);

  HttpResponse Respond(const HttpRequest& request);

 private:
  HttpResponse Metrics(bool gzip);
  HttpResponse Probe(const HttpRequest& request, bool gzip);
  // The scrapes' metrics, in gzip where asked for.
  HttpResponse MetricsAnswer(std::span<const RepeaterScrape> scrapes, bool gzip);
  // The probe source of a target, made on its first request.
  RepeaterSource* ProbeSource(const std::string& target, bool named);

  const SourceEnvironment environment_;
  const TargetAccess access_;
  BasicAuth auth_;
  GzipWriters gzip_writers_;
  // What the reader threads of the sources of -p wait on: a scrape of /metrics rings it once.
  const std::shared_ptr<ReaderBell> bell_ = std::make_shared<ReaderBell>();
  std::vector<std::unique_ptr<RepeaterSource>> sources_;  // -p, in order
  std::mutex probe_mutex_;
  std::map<std::string, std::unique_ptr<RepeaterSource>, std::less<>> probe_sources_;
};

// The realm basic authentication names.
inline constexpr const char* kAuthRealm = "tarvelctl exporter";

}  // namespace tarvel::cli
