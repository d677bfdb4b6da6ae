#include "cli/exporter/http_server.h"

#include <httplib.h>
#include <malloc.h>
#include <openssl/ssl.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <ctime>
#include <memory>
#include <thread>

namespace tarvel::cli {
namespace {

// Requests served side by side. A Prometheus that probes many repeaters through one exporter
// sends their scrapes spread over its interval; a read takes tens of milliseconds.
constexpr std::size_t kServerThreads = 16;

int TlsVersion(const std::string& name) {
  if (name == "TLS10") {
    return TLS1_VERSION;
  }
  if (name == "TLS11") {
    return TLS1_1_VERSION;
  }
  if (name == "TLS12") {
    return TLS1_2_VERSION;
  }
  return TLS1_3_VERSION;
}

HttpRequest ToServiceRequest(const httplib::Request& request) {
  HttpRequest mine;
  mine.method = request.method;
  mine.path = request.path;
  for (const auto& [name, value] : request.params) {
    mine.params.emplace_back(name, value);
  }
  if (request.has_header("Authorization")) {
    mine.authorization = request.get_header_value("Authorization");
  }
  if (request.has_header("Accept-Encoding")) {
    mine.accept_encoding = request.get_header_value("Accept-Encoding");
  }
  return mine;
}

// What set_content does, but the body moved rather than copied (an answer for 64 repeaters is
// some 150 kB) and sent as the service made it. Its coding is the service's to choose: cpp-httplib
// compresses a body of text for any client whose Accept-Encoding names gzip, even with q=0, and
// at zlib's default level; what a content provider gives it sends as it is.
void ToHttplibResponse(HttpResponse&& mine, httplib::Response& response) {
  response.status = mine.status;
  for (const auto& [name, value] : mine.headers) {
    response.set_header(name, value);
  }
  if (mine.body.empty()) {
    response.set_header("Content-Type", mine.content_type);
    return;
  }
  auto body = std::make_shared<const std::string>(std::move(mine.body));
  const std::size_t size = body->size();
  response.set_content_provider(
      size, mine.content_type,
      [body = std::move(body)](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        return sink.write(body->data() + offset, length);
      });
}

// Blocks SIGINT and SIGTERM in this thread and every thread it starts from now on, so that only
// the watcher takes them; back as they were when it goes.
class StopSignals {
 public:
  StopSignals() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGINT);
    sigaddset(&set_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set_, &previous_);
  }
  ~StopSignals() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Waits up to 200 ms for one; true when one came.
  bool Wait() const {
    const timespec timeout{0, 200'000'000};
    return sigtimedwait(&set_, nullptr, &timeout) > 0;
  }

 private:
  sigset_t set_{};
  sigset_t previous_{};
};

}  // namespace

bool Serve(const ListenAddress& address, const std::optional<TlsServerConfig>& tls,
           ExporterService& service, const std::function<void(const std::string&)>& log) {
  // A client that goes away mid-answer must not end the exporter.
  ::signal(SIGPIPE, SIG_IGN);
  // Answers of 128 kB and more (64 repeaters make about 150 kB) are mapped for each answer and
  // given back after it. glibc would otherwise raise that threshold to the largest block freed,
  // and each of the server's threads would keep such a block in its own arena: measured with 64
  // repeaters, 16 threads kept 4.8 MB that way.
  ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  const StopSignals signals;
  std::unique_ptr<httplib::Server> server;
  if (tls) {
    auto secure = std::make_unique<httplib::SSLServer>(
        tls->cert_file.c_str(), tls->key_file.c_str(),
        tls->client_ca_file.empty() ? nullptr : tls->client_ca_file.c_str());
    if (!secure->is_valid()) {
      log("cannot use the certificate " + tls->cert_file + " with the key " + tls->key_file +
          (tls->client_ca_file.empty() ? std::string()
                                       : " and the client CAs " + tls->client_ca_file) +
          " (missing, unreadable, or no match)");
      return false;
    }
    SSL_CTX* context = secure->ssl_context();
    if (!tls->min_version.empty()) {
      SSL_CTX_set_min_proto_version(context, TlsVersion(tls->min_version));
    }
    if (!tls->max_version.empty()) {
      SSL_CTX_set_max_proto_version(context, TlsVersion(tls->max_version));
    }
    server = std::move(secure);
  } else {
    server = std::make_unique<httplib::Server>();
  }
  // cpp-httplib takes the queue it is handed and deletes it itself.
  server->new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
  server->set_payload_max_length(64 * 1024);
  // An answer goes out as it is written: without this, the last piece of a long one (64
  // repeaters: some 150 kB) waits for the client's acknowledgement of what went before it.
  server->set_tcp_nodelay(true);
  server->set_read_timeout(5);
  server->set_write_timeout(5);
  // Every request, whatever its method or path, goes to the service: it knows the routes.
  server->set_pre_routing_handler(
      [&service](const httplib::Request& request, httplib::Response& response) {
        ToHttplibResponse(service.Respond(ToServiceRequest(request)), response);
        return httplib::Server::HandlerResponse::Handled;
      });
  server->set_exception_handler(
      [&log](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
        log("internal error while answering a request");
        response.status = 500;
        response.set_content("Internal error\n", "text/plain; charset=utf-8");
      });

  int port = address.port;
  if (port == 0) {
    port = server->bind_to_any_port(address.host);
  } else if (!server->bind_to_port(address.host, port)) {
    port = -1;
  }
  const std::string host =
      address.host.find(':') != std::string::npos ? "[" + address.host + "]" : address.host;
  if (port <= 0) {
    log("cannot listen on " + host + ":" + std::to_string(address.port) +
        " (in use, or no address of this machine)");
    return false;
  }
  log(std::string("listening on ") + (tls ? "https://" : "http://") + host + ":" +
      std::to_string(port) + "/");

  std::atomic<bool> done = false;
  std::atomic<bool> stopped = false;
  std::thread watcher([&] {
    while (!done) {
      if (signals.Wait()) {
        stopped = true;
        log("stopping");
        server->stop();
        return;
      }
    }
  });
  const bool served = server->listen_after_bind();
  done = true;
  watcher.join();
  return served || stopped;
}

}  // namespace tarvel::cli
