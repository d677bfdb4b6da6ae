/*
 * Reads one repeater over its serial port and keeps the latest result for whoever asks. Scrape
 * reads in the calling thread; AskScrape leaves the read to ReaderLoop, and AwaitScrape waits for
 * it. Both ways lead to ReadAndPublish, which calls ReadOnce, stores last_ and raises generation_,
 * the count that waiters watch. mutex_ guards that hand-over and the request flags. The device,
 * totals and cached details are touched without it, because reading_ lets one read run at a time.
 * After AskScrape, the bell must ring before AwaitScrape can count on a result.
 */
#include "cli/exporter/repeater_source.h"

#include <chrono>
#include <exception>
#include <utility>

#include "cli/command_context.h"
#include "cli/exporter/repeater_metrics.h"
#include "cli/port_selection.h"
#include "device/commands.h"
#include "link/serial_port.h"
#include "operations/fault_text.h"
#include "operations/outcome_words.h"

namespace tarvel::cli {
namespace {

std::string ReadFailure(std::string_view what, const LinkFault& fault) {
  return std::string(kCommunicationFailureText) + ": " + std::string(what) + " (" +
         FaultText(fault) + ")";
}

}  // namespace

SourceEnvironment SystemEnvironment(std::function<void(const std::string&)> log) {
  SourceEnvironment environment;
  environment.make_port = [] { return std::make_unique<SerialPort>(); };
  environment.list_ports = ListSerialPorts;
  environment.now_s = [] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  environment.log = std::move(log);
  return environment;
}

// A filter leaves device_ empty until a read has opened a port: "/dev/ttyUSB0" starts as itself,
// "serial:FT12AB34" as nothing.
RepeaterSource::RepeaterSource(
    std::string spec, SourceEnvironment environment,
    std::function<bool(const std::string&, const std::vector<SerialPortInfo>&)> may_open,
    std::shared_ptr<ReaderBell> bell)
    : spec_(std::move(spec)),
      environment_(std::move(environment)),
      may_open_(std::move(may_open)),
      bell_(bell ? std::move(bell) : std::make_shared<ReaderBell>()),
      device_(IsPortFilter(spec_) ? std::string() : spec_) {}

RepeaterSource::~RepeaterSource() {
  if (reader_.joinable()) {
    {
      // Must be set before the ring: a reader woken first would find no reason to end, wait again,
      // and keep join from returning.
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    bell_->Ring();  // the other sources' readers that share it look, and wait again
    reader_.join();
  }
}

RepeaterScrape RepeaterSource::Scrape(std::shared_ptr<ScrapePorts> ports) {
  std::unique_lock lock(mutex_);
  if (reading_) {
    // Another scrape reads now: its result is this one's too, and the repeater is read once.
    const std::uint64_t generation = generation_;
    ++shared_reads_;
    // Waits for the count to move, not for reading_ to clear: the next read may have set it again
    // by the time this thread wakes. Joined at 7, it goes on at 8 or later, with the newest
    // result.
    done_.wait(lock, [&] { return generation_ != generation; });
    return last_;
  }
  reading_ = true;
  lock.unlock();
  ReadAndPublish(std::move(ports));
  lock.lock();
  return last_;
}

RepeaterSource::Ticket RepeaterSource::AskScrape(std::shared_ptr<ScrapePorts> ports) {
  std::unique_lock lock(mutex_);
  // The count before the read it stands for: that read, new or already under way, publishes ticket
  // + 1.
  const Ticket ticket = generation_;
  if (reading_) {
    ++shared_reads_;
    return ticket;
  }
  if (!reader_.joinable()) {
    // It waits for the lock held here; should it fail to start, nothing has changed.
    reader_ = std::thread([this] { ReaderLoop(); });
  }
  reading_ = true;
  read_asked_ = true;
  asked_ports_ = std::move(ports);
  return ticket;
}

RepeaterScrape RepeaterSource::AwaitScrape(Ticket ticket) {
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&] { return generation_ != ticket; });
  return last_;
}

void RepeaterSource::ReaderLoop() {
  for (;;) {
    // Taken before looking: a ring after the look ends the wait at once.
    const std::uint32_t seen = bell_->rings();
    {
      std::unique_lock lock(mutex_);
      // Looked at before read_asked_, so a read asked for but not begun is dropped rather than
      // holding up the join.
      if (stopping_) {
        return;
      }
      if (read_asked_) {
        read_asked_ = false;
        std::shared_ptr<ScrapePorts> ports = std::move(asked_ports_);
        lock.unlock();
        ReadAndPublish(std::move(ports));
        continue;
      }
    }
    bell_->WaitPast(seen);
  }
}

// Has to get as far as the publishing block: reading_ would otherwise stay set and the waiting
// scrapes would hang. So a standard exception from the read or from SamplesOf becomes a result
// with up false and no samples.
void RepeaterSource::ReadAndPublish(std::shared_ptr<ScrapePorts> ports) {
  RepeaterScrape scrape;
  try {
    if (!ports) {
      ports = std::make_shared<ScrapePorts>(environment_.list_ports);
    }
    scrape = ReadOnce(*ports);
    // Here, beside the other repeaters' reads, rather than after the last of them.
    scrape.samples = std::make_shared<const RepeaterSamples>(SamplesOf(scrape));
  } catch (const std::exception& error) {
    scrape = RepeaterScrape{};
    scrape.repeater = spec_;
    scrape.reason = std::string("internal error: ") + error.what();
  }
  {
    const std::lock_guard lock(mutex_);
    last_ = std::move(scrape);
    // Changed under one lock with last_ and reading_: a waiter that sees the new count also finds
    // its result.
    ++generation_;
    reading_ = false;
  }
  done_.notify_all();
}

std::optional<std::string> RepeaterSource::FindBySerial(
    const std::vector<SerialPortInfo>& ports) const {
  // An adapter without a serial number would match an empty serial_.
  if (serial_.empty()) {
    return std::nullopt;
  }
  for (const SerialPortInfo& port : ports) {
    if (port.identity.serial_number == serial_) {
      return port.name;
    }
  }
  return std::nullopt;
}

void RepeaterSource::Learn(const std::vector<SerialPortInfo>& ports, const std::string& device) {
  for (const SerialPortInfo& port : ports) {
    if (port.name == device && !port.identity.serial_number.empty()) {
      serial_ = port.identity.serial_number;
    }
  }
}

Outcome<std::string, std::string> RepeaterSource::Resolve(ScrapePorts& scrape_ports) {
  if (IsPortFilter(spec_)) {
    // A filter is looked up at every read: the adapter it names may be anywhere by now.
    const std::vector<SerialPortInfo>& ports = scrape_ports.Get();
    const Outcome<std::vector<std::string>, std::string> selected =
        SelectPorts(std::span(&spec_, 1), ports, false);
    if (!selected) {
      return FailWith(selected.error());
    }
    Learn(ports, selected->front());
    return selected->front();
  }
  if (look_again_ && !serial_.empty()) {
    // The line was lost: the adapter may be back under another name.
    if (std::optional<std::string> found = FindBySerial(scrape_ports.Get())) {
      return *std::move(found);
    }
  }
  // The name last opened, not spec_: a source given as /dev/ttyUSB0 and found again on
  // /dev/ttyUSB1 stays there.
  return device_;
}

RepeaterScrape RepeaterSource::ReadOnce(ScrapePorts& ports) {
  const double start_s = environment_.now_s();
  RepeaterScrape scrape;
  scrape.repeater = spec_;
  // Every return below goes through this, so a failed scrape too has its duration, the last known
  // serial number, version and configuration, and its turn in Report. Its totals stay zero.
  const auto finish = [&](RepeaterScrape& done) -> RepeaterScrape {
    done.duration_s = environment_.now_s() - start_s;
    done.serial = serial_;
    done.version = version_;
    done.config = config_;
    Report(done);
    return done;
  };

  const Outcome<std::string, std::string> resolved = Resolve(ports);
  if (!resolved) {
    scrape.reason = resolved.error();
    return finish(scrape);
  }
  std::string device = resolved.value();
  if (may_open_ && !may_open_(device, ports.Get())) {
    scrape.device = device;
    scrape.reason = "not allowed: " + device;
    return finish(scrape);
  }
  scrape.device = device;
  std::unique_ptr<SerialPort> port = environment_.make_port();
  if (const Opened opened = port->Open(device); !opened) {
    const SerialError& error = opened.error();
    // Gone from its name: where its serial number is known, it may be under another.
    std::optional<std::string> elsewhere;
    if (!IsPortFilter(spec_)) {
      elsewhere = FindBySerial(ports.Get());
    }
    // The new name needs its own permission, and the same name is not tried twice. If this open
    // fails as well, the reason below gives the first error.
    if (elsewhere && *elsewhere != device && (!may_open_ || may_open_(*elsewhere, ports.Get())) &&
        port->Open(*elsewhere)) {
      device = *elsewhere;
      scrape.device = device;
    } else {
      look_again_ = true;
      scrape.reason = OpenFailureMessage(device, error, false);
      return finish(scrape);
    }
  }
  if (device != device_ && !device_.empty() && !IsPortFilter(spec_)) {
    environment_.log(spec_ + ": found again as " + device + " (serial " + serial_ + ")");
  }
  device_ = device;
  look_again_ = false;

  const Outcome<StatusCounters> counters = ReadStatusCounters(*port);
  // Taken before the detail requests, so that the time given to CompareCounters spans just the two
  // counter reads.
  const double read_at_s = environment_.now_s();
  if (!counters) {
    // Only a lost line starts the search by serial number. previous_ is kept on failure: good
    // reads at 0 s and 30 s with a failed one between them are compared over 30 s.
    look_again_ = counters.failure() == Failure::kLineLost;
    scrape.reason = ReadFailure("no valid reply to the status request", counters.fault());
    return finish(scrape);
  }
  if (previous_) {
    const CounterComparison comparison =
        CompareCounters(*previous_, *counters, read_at_s - previous_at_s_);
    if (comparison.restarted) {
      environment_.log(spec_ + ": the repeater restarted: its counters count from zero again");
    }
    totals_.Add(comparison);
  } else {
    totals_.Start(*counters);
  }
  previous_ = *counters;
  previous_at_s_ = read_at_s;

  if (!details_at_s_ || read_at_s - *details_at_s_ >= kDetailsMaxAgeS) {
    // Set before the requests, so a failure is not retried at every scrape and the older values
    // stay. With details read at 100 s, a read at 145 s skips them and one at 160 s asks again.
    details_at_s_ = read_at_s;
    if (const Outcome<FirmwareVersion> version = ReadFirmwareVersion(*port)) {
      version_ = *version;
    } else {
      environment_.log(spec_ + ": " +
                       ReadFailure("no valid reply to the version request", version.fault()));
    }
    if (const Outcome<RepeaterConfig> config = LoadConfig(*port)) {
      config_ = *config;
    } else {
      environment_.log(spec_ + ": " +
                       ReadFailure("no valid reply to the configuration request", config.fault()));
    }
    if (!IsPortFilter(spec_)) {
      Learn(ports.Get(), device);
    }
  }
  scrape.up = true;
  for (int k = 0; k < kCounterCount; ++k) {
    scrape.totals[static_cast<std::size_t>(k)] = totals_.total(k);
  }
  return finish(scrape);
}

void RepeaterSource::Report(const RepeaterScrape& scrape) {
  // The log says what changed, not every scrape: a repeater down for a day is one line.
  if (scrape.up) {
    // A first success is silent, a first failure is not. Down for A, down for A, down for B, up:
    // the first, third and fourth give a line.
    if (was_up_ && !*was_up_) {
      environment_.log(spec_ + ": up again on " + scrape.device);
    }
  } else if (!was_up_ || *was_up_ || scrape.reason != last_reason_) {
    environment_.log(spec_ + ": down: " + scrape.reason);
  }
  was_up_ = scrape.up;
  last_reason_ = scrape.up ? std::string() : scrape.reason;
}

}  // namespace tarvel::cli
