// Measures the exchange on a wine COM port (a pseudo-terminal served by scripted_peer.py): CPU use
// of a silent three-try exchange, next to a polling receive loop for comparison, and the latency
// of answered exchanges. Google Benchmark is not part of the cross build; this prints the figures
// and fails only when an exchange does.
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "link/serial_port.h"
#include "link/transact.h"
#include "process_cpu_time.h"

namespace tarvel {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr double kLineUsPerByte = 10.0 * 1e6 / 115200.0;

double NowUs() {
  LARGE_INTEGER frequency{};
  LARGE_INTEGER now{};
  ::QueryPerformanceFrequency(&frequency);
  ::QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) * 1e6 / static_cast<double>(frequency.QuadPart);
}

// CPU time of the wine server, which does part of every wait's work: read from its /proc entry
// through wine's Z: drive. Negative when unknown.
double ServerCpuMs() {
  const char* pid = std::getenv("TARVEL_TEST_WINESERVER_PID");
  if (pid == nullptr || *pid == '\0') {
    return -1;
  }
  const std::string path = std::string("Z:\\proc\\") + pid + "\\stat";
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) {
    return -1;
  }
  char text[1024] = {};
  const std::size_t length = std::fread(text, 1, sizeof(text) - 1, file);
  std::fclose(file);
  // Fields after the command name, which ends with the last ')': state is field 3, utime 14.
  const char* rest = std::strrchr(text, ')');
  if (length == 0 || rest == nullptr) {
    return -1;
  }
  unsigned long long utime = 0;
  unsigned long long stime = 0;
  if (std::sscanf(rest + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime,
                  &stime) != 2) {
    return -1;
  }
  return static_cast<double>(utime + stime) * 10.0;  // USER_HZ is 100 on Linux
}

// The reply's payload length, 0 when none came.
int Exchange(SerialPort& port, const Bytes& request) {
  const Outcome<Bytes> reply = Transact(port, request);
  return reply ? static_cast<int>(reply->size()) : 0;
}

// The receive window as a plain polling loop, for comparison: what the CPU figure would be.
void PollingWindow(SerialPort& port) {
  std::array<std::uint8_t, kWindowBufferSize> window{};
  const std::uint32_t start_ms = port.NowMs();
  while (port.NowMs() - start_ms <= kReceiveWindowMs) {
    if ((port.GetEventMask() & kEventRxChar) != 0) {
      port.ReadQueued(window.data(), kWindowBufferSize);
    }
  }
}

int Run(int port_number) {
  SerialPort port;
  if (!port.Open(port_number)) {
    std::printf("cannot open COM%d\n", port_number);
    return 1;
  }
  // GetProcessTimes and /proc count in 10 ms steps: measure several exchanges together.
  double cpu = ProcessCpuMs();
  double server = ServerCpuMs();
  double start = NowUs();
  for (int run = 0; run < 3; ++run) {
    PollingWindow(port);
  }
  double wall_ms = (NowUs() - start) / 1e3;
  std::printf(
      "3 polling receive windows (for comparison): %.0f ms, CPU %.0f ms, wine server %.0f ms\n",
      wall_ms, ProcessCpuMs() - cpu, ServerCpuMs() - server);

  constexpr int kRuns = 5;
  cpu = ProcessCpuMs();
  server = ServerCpuMs();
  start = NowUs();
  for (int run = 0; run < kRuns; ++run) {
    if (Exchange(port, {0x03}) != 0) {
      std::printf("silent exchange got a reply\n");
      return 1;
    }
  }
  wall_ms = (NowUs() - start) / 1e3;
  const double cpu_ms = ProcessCpuMs() - cpu;
  const double server_ms = ServerCpuMs() - server;
  std::printf(
      "%d silent three-try exchanges: %.0f ms each; CPU %.1f ms each (%.2f %% of one core), wine "
      "server %.1f ms each (%.2f %%)\n",
      kRuns, wall_ms / kRuns, cpu_ms / kRuns, 100.0 * cpu_ms / wall_ms, server_ms / kRuns,
      100.0 * server_ms / wall_ms);

  struct Case {
    const char* name;
    Bytes request;
    int reply_length;
  };
  Bytes counters_request(49, 0x00);  // echoed: a reply of 49 bytes, like the status counters
  counters_request[0] = 0x7E;
  const std::vector<Case> cases{{"version (3-byte reply)", {0x01}, 3},
                                {"49-byte request and reply", counters_request, 49}};
  for (const Case& c : cases) {
    std::vector<double> latencies_us;
    for (int i = 0; i < 50; ++i) {
      start = NowUs();
      if (Exchange(port, c.request) != c.reply_length) {
        std::printf("%s: no reply\n", c.name);
        return 1;
      }
      latencies_us.push_back(NowUs() - start);
    }
    std::sort(latencies_us.begin(), latencies_us.end());
    const double line_us = kLineUsPerByte * (FrameLength(static_cast<int>(c.request.size())) +
                                             FrameLength(c.reply_length));
    std::printf("answered %s: median %.0f us, max %.0f us (line time at 115200: %.0f us)\n", c.name,
                latencies_us[latencies_us.size() / 2], latencies_us.back(), line_us);
  }
  return 0;
}

}  // namespace
}  // namespace tarvel

int main() {
  const char* port = std::getenv("TARVEL_TEST_COM");
  return tarvel::Run(port == nullptr ? 0 : std::atoi(port));
}
