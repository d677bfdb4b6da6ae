// Arbitrary requests to the exporter (method, path, Authorization and Accept-Encoding headers,
// query parameters) and arbitrary web configuration files, --listen and --allow texts. Checked:
// every request gets a status the exporter means (never a crash, never a 5xx), a probe is answered
// only for a target that the rules admit, and no port outside them is ever opened (the back-end
// records every open and refuses them all, so nothing of this machine is touched); an answer in
// gzip is one.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "cli/exporter/exporter_service.h"
#include "cli/exporter/listen_address.h"
#include "cli/exporter/target_access.h"
#include "cli/exporter/web_config.h"
#include "fuzz_check.h"
#include "link/serial_backend.h"
#include "link/serial_port.h"

namespace {

using tarvel::fuzz::Check;

std::vector<std::string> opened;

// A port that never opens: the fuzzer sees every device the exporter would have opened.
class RefusingBackend : public tarvel::SerialBackend {
 public:
  tarvel::Opened Open(const std::string& device) override {
    opened.push_back(device);
    return tarvel::SerialError{2, "refused by the fuzz target"};
  }
  void Close() override {}
  bool IsOpen() const override { return false; }
  int Write(const std::uint8_t*, int) override { return 0; }
  int ReadQueued(std::uint8_t*, int) override { return 0; }
  std::uint32_t GetEventMask() override { return 0; }
  bool WaitForInput(std::uint32_t) override { return false; }
  std::uint32_t NowMs() override { return 0; }
};

const std::vector<std::string> kPorts = {"/tmp/fuzz-repeater"};
const std::vector<std::string> kAllow = {"/dev/ttyUSB*", "serial:FT12AB34"};

std::vector<tarvel::SerialPortInfo> Listed() {
  tarvel::SerialPortInfo usb0{"/dev/ttyUSB0", "", std::nullopt, {}};
  usb0.identity.serial_number = "FT12AB34";
  const tarvel::SerialPortInfo usb1{"/dev/ttyUSB1", "", std::nullopt, {}};
  const tarvel::SerialPortInfo s0{"/dev/ttyS0", "", std::nullopt, {}};
  return {usb0, usb1, s0};
}

tarvel::cli::ExporterService& Service() {
  static tarvel::cli::ExporterService service = [] {
    tarvel::cli::SourceEnvironment environment;
    environment.make_port = [] {
      return std::make_unique<tarvel::SerialPort>(std::make_unique<RefusingBackend>());
    };
    environment.list_ports = Listed;
    environment.now_s = [] { return 0.0; };
    environment.log = [](const std::string&) {};
    // "secret", bcrypt at cost 4.
    return tarvel::cli::ExporterService(
        {kPorts,
         kAllow,
         {{"prometheus", "$2b$04$FMcMmdBSli1RAgsuGXLtEeY6dOjyr1FJTzXUNX.xRPLyUi1cFHHTS"}}},
        std::move(environment));
  }();
  return service;
}

// The devices a target may lead to: itself when named, the port of the serial number.
bool MayHaveOpened(const std::string& device) {
  return device == "/tmp/fuzz-repeater" || device == "/dev/ttyUSB0" || device == "/dev/ttyUSB1" ||
         device == "serial:FT12AB34";
}

std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = text.find('\n', start);
    lines.emplace_back(text.substr(start, end == std::string_view::npos ? text.npos : end - start));
    if (end == std::string_view::npos) {
      break;
    }
    start = end + 1;
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const std::string_view text = tarvel::fuzz::InputText(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      // method \n path \n authorization [\n accept-encoding] \n name=value ...
      const std::vector<std::string> lines = Lines(text);
      tarvel::cli::HttpRequest request;
      request.method = lines.size() > 0 ? lines[0] : "GET";
      request.path = lines.size() > 1 ? lines[1] : "/";
      if (lines.size() > 2 && !lines[2].empty()) {
        request.authorization = lines[2];
      }
      // Where the first byte's top bit says so, the next line is the Accept-Encoding header.
      std::size_t first_param = 3;
      if ((data[0] & 0x80U) != 0 && lines.size() > 3) {
        request.accept_encoding = lines[3];
        first_param = 4;
      }
      for (std::size_t i = first_param; i < lines.size(); ++i) {
        const std::size_t equals = lines[i].find('=');
        request.params.emplace_back(lines[i].substr(0, equals),
                                    equals == std::string::npos ? "" : lines[i].substr(equals + 1));
      }
      opened.clear();
      const tarvel::cli::HttpResponse response = Service().Respond(request);
      Check(response.status == 200 || response.status == 400 || response.status == 401 ||
            response.status == 403 || response.status == 404 || response.status == 405);
      for (const std::string& device : opened) {
        Check(MayHaveOpened(device));
      }
      const bool coded =
          std::any_of(response.headers.begin(), response.headers.end(),
                      [](const auto& header) { return header.first == "Content-Encoding"; });
      if (coded) {
        Check(response.status == 200 && response.body.starts_with("\x1f\x8b"));
      } else if (response.status == 200 && request.path == "/probe") {
        Check(response.body.find("tarvel_repeater_up{") != std::string::npos);
      }
      break;
    }
    case 1: {
      const tarvel::Outcome<tarvel::cli::WebConfig, std::string> config =
          tarvel::cli::ParseWebConfig(text, "/etc/tarvel");
      tarvel::fuzz::CheckValueOrReason(config);
      if (config && config->tls) {
        Check(!config->tls->cert_file.empty() && !config->tls->key_file.empty());
      }
      break;
    }
    default: {
      const tarvel::Outcome<tarvel::cli::ListenAddress, std::string> address =
          tarvel::cli::ParseListenAddress(text);
      if (address) {
        Check(address->port >= 0 && address->port <= 65535);
      }
      if (tarvel::cli::CheckAllow(text)) {
        // Only an --allow that names the path itself admits a device the system does not list.
        const tarvel::cli::TargetAccess access({}, {std::string(text)});
        Check(text == "/etc/passwd" || !access.Admits("/etc/passwd", Listed()));
      }
      break;
    }
  }
  return 0;
}
