#include "cli/station_run.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "cli/exit_status.h"
#include "cli/port_selection.h"
#include "device/commands.h"
#include "link/serial_port.h"
#include "ports/port_watch.h"

namespace tarvel::cli {
namespace {

using std::chrono::milliseconds;

// Shows a unit's steps and its transfer on its row.
class RowProgress final : public StationUnitProgress {
 public:
  RowProgress(StationBoard& board, std::size_t row) : board_(board), row_(row) {}
  void Step(UnitStep step) override {
    switch (step) {
      case UnitStep::kVersionBefore:
        board_.Set(row_, "reading the version");
        break;
      case UnitStep::kUpdate:
        board_.Progress(row_, 0);
        break;
      case UnitStep::kConfiguration:
        board_.Set(row_, "writing the configuration");
        break;
      case UnitStep::kVersionAfter:
        board_.Set(row_, "checking the version");
        break;
      case UnitStep::kFinalState:
        board_.Set(row_, "interrupted: reading what it holds");
        break;
    }
  }
  void SetRange(std::int32_t image_bytes) override { range_ = std::max(1, image_bytes); }
  void SetPosition(std::int32_t acknowledged_bytes) override {
    board_.Progress(row_, static_cast<int>(std::int64_t{acknowledged_bytes} * 100 / range_));
  }

 private:
  StationBoard& board_;
  std::size_t row_;
  std::int32_t range_ = 1;
};

// The state the loops share with the unit threads.
struct Shared {
  std::atomic<bool> record_failed{false};
  std::atomic<int> started{0};
  std::mutex outcomes_mutex;
  std::vector<UnitOutcome> outcomes;
};

bool Taking(const StationRun& run, const Shared& shared) {
  return run.interrupts() == 0 && !shared.record_failed &&
         (run.max_units == 0 || shared.started < run.max_units);
}

// One unit on a port, from its row's first line to its outcome; the record before the outcome.
UnitReport RunUnit(StationRun& run, Shared& shared, const std::string& port_name,
                   const std::string& label, UnitReport report) {
  const std::size_t row = run.board.Add(label, port_name);
  report.port = port_name;
  report.start = std::chrono::system_clock::now();
  SerialPort port;
  if (const Opened opened = port.Open(port_name); !opened) {
    report.result.outcome = UnitOutcome::kError;
    report.result.code = "open-failed";
    report.result.reason = "the port could not be opened: " + opened.error().message;
  } else {
    RowProgress progress(run.board, row);
    report.result = RunStationUnit(port, run.plan, progress);
    port.Close();
  }
  report.end = std::chrono::system_clock::now();
  if (const Outcome<Done, std::string> recorded = run.record(report); !recorded) {
    shared.record_failed = true;
    run.board.Final(row, "ERROR",
                    "the record could not be written (" + recorded.error() +
                        "); the station takes no more units");
    report.result.outcome = UnitOutcome::kError;
  } else {
    run.board.Final(row, UnitOutcomeName(report.result.outcome), report.result.reason);
  }
  const std::lock_guard<std::mutex> lock(shared.outcomes_mutex);
  shared.outcomes.push_back(report.result.outcome);
  return report;
}

int ExitStatus(const StationRun& run, Shared& shared) {
  const std::lock_guard<std::mutex> lock(shared.outcomes_mutex);
  const auto any = [&](UnitOutcome outcome) {
    return std::find(shared.outcomes.begin(), shared.outcomes.end(), outcome) !=
           shared.outcomes.end();
  };
  if (any(UnitOutcome::kInterrupted) || run.interrupts() > 0) {
    return kExitInterrupted;
  }
  if (shared.record_failed || any(UnitOutcome::kFail) || any(UnitOutcome::kError)) {
    return kExitCommunicationFailure;
  }
  return kExitSuccess;
}

void SetInterrupt(StationRun& run) {
  run.plan.interrupt = [interrupts = run.interrupts] { return interrupts() >= 2; };
}

constexpr std::string_view kStoppingText =
    "Ctrl-C: no new units; the running ones go on to their end (Ctrl-C again interrupts them)";

// Says once when the station stops taking units for Ctrl-C.
void SayStopping(StationRun& run, const Shared& shared, bool& said) {
  if (said || Taking(run, shared)) {
    return;
  }
  said = true;
  if (run.interrupts() > 0) {
    run.board.Say(kStoppingText);
  }
}

}  // namespace

bool StationTakesPort(const StationProfile& profile, const SerialPortInfo& port) {
  if (!profile.port_filter.empty() && !PortMatches(profile.port_filter, port)) {
    return false;
  }
  return port.identity.serial_number.rfind(profile.serial_prefix, 0) == 0;
}

int RunUsbStation(StationRun& run) {
  SetInterrupt(run);
  Shared shared;
  struct Active {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::map<std::string, Active> active;  // by serial number
  // Units that ended: done again only once they have been seen pulled out.
  std::set<std::string> ended;
  std::set<std::string> without_serial;  // said once each
  PortWatch watch(run.list_ports, run.poll);
  bool said_stop = false;
  run.board.Say("waiting for units (" +
                std::string(watch.uses_device_events() ? "the kernel's device events"
                                                       : "the port list polled") +
                "); Ctrl-C stops");
  for (;;) {
    for (auto it = active.begin(); it != active.end();) {
      if (!*it->second.done) {
        ++it;
        continue;
      }
      it->second.thread.join();
      // Also a unit whose line was lost: the list may show its port a moment longer than the
      // line lasted, and the unit is done again once it is seen back.
      ended.insert(it->first);
      it = active.erase(it);
    }
    SayStopping(run, shared, said_stop);
    if (!Taking(run, shared) && active.empty()) {
      break;
    }
    watch.Next(std::min(run.poll, milliseconds(200)));
    std::set<std::string> present;
    for (const SerialPortInfo& port : watch.ports()) {
      if (StationTakesPort(run.profile, port)) {
        present.insert(port.identity.serial_number);
      }
    }
    std::erase_if(ended, [&](const std::string& serial) { return !present.contains(serial); });
    for (const SerialPortInfo& port : watch.ports()) {
      const std::string& serial = port.identity.serial_number;
      if (!Taking(run, shared) || !StationTakesPort(run.profile, port)) {
        continue;
      }
      if (serial.empty()) {
        if (without_serial.insert(port.name).second) {
          run.board.Say(port.name +
                        " has no USB serial number: it cannot be known, and is left alone");
        }
        continue;
      }
      if (active.contains(serial) || ended.contains(serial)) {
        continue;
      }
      ++shared.started;
      Active unit{{}, std::make_shared<std::atomic<bool>>(false)};
      UnitReport report;
      report.serial_number = serial;
      report.by_id = port.identity.by_id;
      unit.thread =
          std::thread([&run, &shared, name = port.name, serial, report, done = unit.done] {
            RunUnit(run, shared, name, serial, report);
            *done = true;
          });
      active.emplace(serial, std::move(unit));
    }
  }
  return ExitStatus(run, shared);
}

int RunFixtureStation(StationRun& run) {
  SetInterrupt(run);
  Shared shared;
  // The ids come from a reader of their own, so that an id typed before its unit is present is
  // kept for it and the end of the input ends the station even while no unit is present. The
  // reader is left to the process's end: a read cannot be called off.
  struct Ids {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<std::string> lines;
    bool ended = false;
  };
  auto ids = std::make_shared<Ids>();
  std::thread([ids, &in = run.ids] {
    std::string line;
    while (std::getline(in, line)) {
      std::erase_if(line, [](unsigned char c) { return c < ' '; });
      if (line.empty()) {
        continue;
      }
      const std::lock_guard<std::mutex> lock(ids->mutex);
      ids->lines.push_back(line);
      ids->arrived.notify_all();
    }
    const std::lock_guard<std::mutex> lock(ids->mutex);
    ids->ended = true;
    ids->arrived.notify_all();
  }).detach();
  const auto taking = [&] {
    if (!Taking(run, shared)) {
      return false;
    }
    const std::lock_guard<std::mutex> lock(ids->mutex);
    return !ids->ended || !ids->lines.empty();
  };
  // The next id, once one has come; nothing once none will come or the station stops taking.
  const auto next_id = [&]() -> std::optional<std::string> {
    std::unique_lock<std::mutex> lock(ids->mutex);
    for (;;) {
      if (!ids->lines.empty()) {
        std::string id = std::move(ids->lines.front());
        ids->lines.pop_front();
        return id;
      }
      if (ids->ended || !Taking(run, shared)) {
        return std::nullopt;
      }
      ids->arrived.wait_for(lock, milliseconds(50));
    }
  };
  std::mutex asking;  // one question at a time
  // Waits one poll interval, or less once the station stops taking units.
  const auto pause = [&](std::chrono::steady_clock::time_point since) {
    while (taking() && std::chrono::steady_clock::now() - since < run.poll) {
      std::this_thread::sleep_for(milliseconds(20));
    }
  };
  const auto fixture = [&](const std::string& name) {
    SerialPort port;
    while (taking()) {
      const auto polled = std::chrono::steady_clock::now();
      // A unit is present when the repeater answers.
      if (!port.IsOpen() && !port.Open(name)) {
        pause(polled);
        continue;
      }
      const Outcome<FirmwareVersion> answer = ReadFirmwareVersion(port);
      if (!answer) {
        if (answer.failure() == Failure::kLineLost) {
          port.Close();
        }
        pause(polled);
        continue;
      }
      std::optional<std::string> id;
      {
        const std::lock_guard<std::mutex> lock(asking);
        run.board.Ask(name + ": unit present; type or scan its id: ");
        id = next_id();
        run.board.Ask("");
      }
      if (!id || !Taking(run, shared)) {
        break;
      }
      ++shared.started;
      port.Close();
      UnitReport report;
      report.id = *id;
      const bool lost = RunUnit(run, shared, name, *id, report).result.line_lost;
      // The next unit is the one that answers after this one has stopped answering.
      while (!lost && taking()) {
        const auto since = std::chrono::steady_clock::now();
        if (!port.IsOpen() && !port.Open(name)) {
          break;
        }
        if (!ReadFirmwareVersion(port)) {
          break;
        }
        pause(since);
      }
      port.Close();
    }
  };
  std::vector<std::thread> fixtures;
  for (const std::string& name : run.profile.fixtures) {
    fixtures.emplace_back(fixture, name);
  }
  while (taking()) {
    std::this_thread::sleep_for(milliseconds(50));
  }
  if (run.interrupts() > 0) {
    run.board.Say(kStoppingText);
  }
  for (std::thread& thread : fixtures) {
    thread.join();
  }
  return ExitStatus(run, shared);
}

}  // namespace tarvel::cli
