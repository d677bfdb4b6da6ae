// One repeater as the exporter reads it: the port as it was given, opened for each read and closed
// after it; the counters' running totals past the 32-bit wrap; the firmware version and the
// configuration at most once a minute; a lost line looked for again by its adapter's serial
// number; and scrapes that come while a read is under way share that read.
//
// A read either runs in the thread that asks for it (Scrape: /probe) or in a thread the source
// keeps for its life (AskScrape and AwaitScrape: /metrics, which reads many side by side). A
// scrape of many repeaters then wakes threads that wait, instead of starting one for each: on a
// loaded machine, starting 64 threads took 3 to 8 ms, and the last of them began its read up to
// 12 ms after the first, where the read itself takes 10 ms. They wait on one bell (see
// reader_bell.h).
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/exporter/reader_bell.h"
#include "device/repeater_config.h"
#include "device/status_counters.h"
#include "link/outcome.h"
#include "operations/counter_change.h"
#include "ports/port_discovery.h"

namespace tarvel {
class SerialPort;
}

namespace tarvel::cli {

struct RepeaterSamples;

// What a read found.
struct RepeaterScrape {
  std::string repeater;  // the port as given: "serial:FT12AB34", "/dev/ttyUSB0"
  bool up = false;
  std::string reason;  // why not up, in tarvelctl's words
  std::string device;  // the device read (or tried)
  double duration_s = 0;
  std::array<std::uint64_t, kCounterCount> totals{};  // running totals, wire order
  std::optional<FirmwareVersion> version;
  std::optional<RepeaterConfig> config;  // with each slot's rate from its codes
  std::string serial;                    // the adapter's USB serial number, where known
  // Its sample lines for the answer, written by the thread that read (repeater_metrics.h).
  std::shared_ptr<const RepeaterSamples> samples;
};

// What a source needs of the system; tests pass fakes.
struct SourceEnvironment {
  // A closed port on this system's back-end.
  std::function<std::unique_ptr<SerialPort>()> make_port;
  std::function<std::vector<SerialPortInfo>()> list_ports;
  // Seconds of a monotonic clock.
  std::function<double()> now_s;
  // One line for the log, without the line end.
  std::function<void(const std::string&)> log;
};

// The system's own: SerialPort's back-end, ListSerialPorts, the steady clock; log to log.
SourceEnvironment SystemEnvironment(std::function<void(const std::string&)> log);

// The system's port list for the reads of one scrape, made once by the first read that needs it:
// with 64 repeaters named by serial number, each read listed the ports itself, 64 listings of
// every adapter's sysfs attributes side by side for one scrape (and every repeater's once-a-minute
// detail read one of its own).
class ScrapePorts {
 public:
  explicit ScrapePorts(std::function<std::vector<SerialPortInfo>()> list)
      : list_(std::move(list)) {}
  const std::vector<SerialPortInfo>& Get() {
    std::call_once(once_, [this] { ports_ = list_(); });
    return ports_;
  }

 private:
  const std::function<std::vector<SerialPortInfo>()> list_;
  std::once_flag once_;
  std::vector<SerialPortInfo> ports_;
};

// The version and the configuration are read again after this many seconds at the earliest.
inline constexpr double kDetailsMaxAgeS = 60;

class RepeaterSource {
 public:
  // may_open: whether the device a read resolved to may be opened for this source (the exporter's
  // rule for targets of /probe); nothing: any device the port text names. bell: what its reader
  // thread waits on (one of its own without).
  RepeaterSource(
      std::string spec, SourceEnvironment environment,
      std::function<bool(const std::string& device, const std::vector<SerialPortInfo>& ports)>
          may_open = {},
      std::shared_ptr<ReaderBell> bell = {});
  RepeaterSource(const RepeaterSource&) = delete;
  RepeaterSource& operator=(const RepeaterSource&) = delete;
  // Ends the source's reader thread, if it has one, once its read is over.
  ~RepeaterSource();

  // One read in the calling thread, or the result of the read under way when it is called. ports:
  // the scrape's port list, shared with other reads (one of its own without).
  RepeaterScrape Scrape(std::shared_ptr<ScrapePorts> ports = {});

  // Asks the source's own reader thread (started on the first call) for a read, which begins
  // once the bell rings; or joins the read under way. Returns at once: AwaitScrape(the ticket),
  // after the bell has rung, waits for that read's result.
  using Ticket = std::uint64_t;
  Ticket AskScrape(std::shared_ptr<ScrapePorts> ports = {});
  RepeaterScrape AwaitScrape(Ticket ticket);
  ReaderBell& bell() { return *bell_; }

  const std::string& spec() const { return spec_; }
  // How many scrapes took the result of a read under way instead of reading themselves.
  int shared_reads() const {
    const std::lock_guard lock(mutex_);
    return shared_reads_;
  }

 private:
  // The read, its result kept for the scrapes that share it; reading_ is set by the caller.
  void ReadAndPublish(std::shared_ptr<ScrapePorts> ports);
  void ReaderLoop();
  RepeaterScrape ReadOnce(ScrapePorts& ports);
  // The device to open, or the reason there is none.
  Outcome<std::string, std::string> Resolve(ScrapePorts& ports);
  // The port of the known serial number in the system's list, if it is there.
  std::optional<std::string> FindBySerial(const std::vector<SerialPortInfo>& ports) const;
  void Learn(const std::vector<SerialPortInfo>& ports, const std::string& device);
  void Report(const RepeaterScrape& scrape);

  const std::string spec_;
  const SourceEnvironment environment_;
  const std::function<bool(const std::string&, const std::vector<SerialPortInfo>&)> may_open_;
  const std::shared_ptr<ReaderBell> bell_;

  mutable std::mutex mutex_;
  std::condition_variable done_;
  bool reading_ = false;
  int shared_reads_ = 0;
  std::uint64_t generation_ = 0;  // reads done
  RepeaterScrape last_;
  bool read_asked_ = false;                   // for the reader thread
  std::shared_ptr<ScrapePorts> asked_ports_;  // and the port list of its scrape
  bool stopping_ = false;

  // Touched by the one read under way only.
  std::optional<StatusCounters> previous_;
  double previous_at_s_ = 0;
  CounterTotals totals_;
  std::optional<FirmwareVersion> version_;
  std::optional<RepeaterConfig> config_;
  std::optional<double> details_at_s_;
  std::string device_;       // the device the last read used
  std::string serial_;       // its adapter's serial number, once learnt
  bool look_again_ = false;  // the line was lost: look for the serial number first
  std::optional<bool> was_up_;
  std::string last_reason_;

  std::thread reader_;  // last: it goes first, while everything it reads is still there
};

}  // namespace tarvel::cli
