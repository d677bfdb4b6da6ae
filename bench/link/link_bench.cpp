// The exchange over a real pseudo-terminal: CPU use of a silent three-try exchange, and the time
// an answered one takes beyond the line time its bytes would need at 115200 bit/s.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "base/unique_fd.h"
#include "link/frame_codec.h"
#include "link/serial_port.h"
#include "link/transact.h"
#include "process_cpu_time.h"

namespace tarvel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// 10 bits per byte on an 8N1 line.
constexpr double kLineUsPerByte = 10.0 * 1e6 / 115200.0;

// A pseudo-terminal whose master side answers every accepted request with reply (or stays
// silent when reply is empty), from a thread of its own.
class Peer {
 public:
  explicit Peer(Bytes reply) : reply_(EncodeFrame(reply)), silent_(reply.empty()) {
    master_.reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    char name[128] = {};
    if (!master_.valid() || ::grantpt(master_.get()) != 0 || ::unlockpt(master_.get()) != 0 ||
        ::ptsname_r(master_.get(), name, sizeof(name)) != 0) {
      master_.reset();
      return;
    }
    termios settings{};
    if (::tcgetattr(master_.get(), &settings) == 0) {
      ::cfmakeraw(&settings);
      ::tcsetattr(master_.get(), TCSANOW, &settings);
    }
    slave_path_ = name;
    thread_ = std::thread([this] { Serve(); });
  }
  ~Peer() {
    stop_ = true;
    if (thread_.joinable()) {
      thread_.join();
    }
  }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  const std::string& slave_path() const { return slave_path_; }

 private:
  void Serve() {
    FrameCollector collector;
    std::array<std::uint8_t, 4096> chunk{};
    while (!stop_) {
      pollfd entry{master_.get(), POLLIN, 0};
      if (::poll(&entry, 1, 20) <= 0 || (entry.revents & POLLIN) == 0) {
        continue;
      }
      const ssize_t got = ::read(master_.get(), chunk.data(), chunk.size());
      for (ssize_t i = 0; i < got; ++i) {
        if (collector.Push(chunk[static_cast<std::size_t>(i)]) && !silent_) {
          if (::write(master_.get(), reply_.data(), reply_.size()) < 0) {
            return;
          }
        }
      }
    }
  }

  UniqueFd master_;
  std::string slave_path_;
  Bytes reply_;
  bool silent_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

void BM_SilentExchange(benchmark::State& state) {
  Peer peer({});
  SerialPort port;
  if (!port.Open(peer.slave_path())) {
    state.SkipWithError("cannot open the pseudo-terminal");
    return;
  }
  const Bytes request{0x03};
  double cpu_s = 0;
  double wall_s = 0;
  for (auto _ : state) {
    const double cpu_start = ProcessCpuMs() / 1e3;
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(Transact(port, request));
    wall_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpu_s += ProcessCpuMs() / 1e3 - cpu_start;
  }
  // Process CPU (both threads, the idle peer included) as a share of one core.
  state.counters["cpu_pct"] = 100.0 * cpu_s / wall_s;
  state.counters["cpu_ms"] =
      benchmark::Counter(cpu_s * 1e3 / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_SilentExchange)->Unit(benchmark::kMillisecond)->UseRealTime();

// Argument: reply payload bytes (3 is the version reply, 49 the status counters).
void BM_AnsweredExchange(benchmark::State& state) {
  Bytes payload(static_cast<std::size_t>(state.range(0)), 0x5A);
  payload[0] = 0x81;
  Peer peer(payload);
  SerialPort port;
  if (!port.Open(peer.slave_path())) {
    state.SkipWithError("cannot open the pseudo-terminal");
    return;
  }
  const Bytes request{0x01};
  for (auto _ : state) {
    if (const Outcome<Bytes> reply = Transact(port, request); !reply || *reply != payload) {
      state.SkipWithError("no reply");
      return;
    }
  }
  const double line_us =
      kLineUsPerByte * (FrameLength(1) + FrameLength(static_cast<int>(payload.size())));
  state.counters["line_us"] = line_us;
}
BENCHMARK(BM_AnsweredExchange)->Arg(3)->Arg(49)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace tarvel

BENCHMARK_MAIN();
