#include "sim/sim_runner_posix.h"

#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

#include "link/wire_trace.h"
#include "sim/model/text_fields.h"

namespace tarvel::sim {
namespace {

// How long a failed serial device rests before it is opened again.
constexpr auto kReopenPause = std::chrono::milliseconds(500);
// Between the last frame and the hangup: closing the line at once would discard that frame in
// the pseudo-terminal before the client has read it, where a real line would have carried it.
// A hangup with no frame before it goes at once.
constexpr auto kHangupGrace = std::chrono::milliseconds(100);

std::string WallClockText() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch() %
                                                                            std::chrono::seconds(1))
                          .count();
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[64];
  const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  std::snprintf(text + length, sizeof text - length, ".%06lldZ", static_cast<long long>(micros));
  return text;
}

timespec Until(SimTime due, SimTime now) {
  const auto left = std::max(due - now, SimClock::duration::zero());
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
  return {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

}  // namespace

SimRunner::SimRunner(const SimOptions& options, SerialLine line,
                     std::optional<ControlServer> control, LogFile log)
    : save_image_path_(options.save_image_path),
      line_(std::move(line)),
      control_(std::move(control)),
      log_(std::move(log)),
      sim_(options.power_on, options.faults, options.timing) {
  // The buses run from the program's start.
  sim_.Reset(SimClock::now());
}

int SimRunner::Run(int signal_fd) {
  std::vector<pollfd> fds;
  const ControlServer::Handler handler = [this](const std::string& line) {
    Log("control", line);
    return ExecuteControl(line, sim_, *this, SimClock::now());
  };
  while (!quit_) {
    fds.clear();
    fds.push_back({signal_fd, POLLIN, 0});
    short line_events = reopen_at_ ? short{0} : short{POLLIN};
    if (!output_.empty() && !reopen_at_) {
      line_events = static_cast<short>(line_events | POLLOUT);
    }
    fds.push_back({line_.fd(), line_events, 0});
    if (control_) {
      control_->AddPollFds(fds);
    }
    SimTime now = SimClock::now();
    const std::optional<SimTime> wake = NextWake();
    const timespec timeout = wake ? Until(*wake, now) : timespec{};
    if (::ppoll(fds.data(), fds.size(), wake ? &timeout : nullptr, nullptr) < 0 && errno != EINTR) {
      std::fprintf(stderr, "tarvel-sim: poll: %s\n", std::strerror(errno));
      return 1;
    }
    if ((fds[0].revents & POLLIN) != 0) {
      signalfd_siginfo info{};
      if (::read(signal_fd, &info, sizeof info) > 0) {
        Log("stop", "signal " + std::to_string(info.ssi_signo));
      }
      return 0;
    }
    now = SimClock::now();
    if (!reopen_at_ && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      ReadLine(now);
    }
    HandleLineTimers(now);
    // Events first: the image is saved and the request logged before its reply goes out.
    HandleEvents();
    WriteDue(now);
    FlushOutput();
    if (control_) {
      control_->Service(fds, handler);
    }
  }
  return 0;
}

std::optional<SimTime> SimRunner::NextWake() const {
  std::optional<SimTime> wake = sim_.NextDue();
  for (const std::optional<SimTime>& timer : {reopen_at_, hangup_at_}) {
    if (timer && (!wake || *timer < *wake)) {
      wake = timer;
    }
  }
  return wake;
}

void SimRunner::HandleLineTimers(SimTime now) {
  if (reopen_at_ && now >= *reopen_at_) {
    reopen_at_.reset();
    if (!line_.Reopen()) {
      reopen_at_ = now + kReopenPause;
    }
  }
  if (hangup_at_ && now >= *hangup_at_) {
    hangup_at_.reset();
    if (const SimOutcome<std::string> path = Hangup(); !path) {
      std::fprintf(stderr, "tarvel-sim: hangup: %s\n", path.error().c_str());
    }
  }
}

void SimRunner::ReadLine(SimTime now) {
  std::uint8_t buffer[4096];
  for (;;) {
    const ssize_t count = ::read(line_.fd(), buffer, sizeof buffer);
    if (count > 0 && hangup_at_) {
      continue;  // the line is about to go: nothing more is answered on it
    }
    if (count > 0) {
      sim_.Receive(std::span(buffer, static_cast<std::size_t>(count)), now);
      continue;
    }
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return;
    }
    // A pseudo-terminal never gets here (its other end is held open); a device that has gone
    // does, and is opened again after a pause instead of being polled in a spin.
    std::fprintf(stderr, "tarvel-sim: %s: %s; opening it again\n", line_.path().c_str(),
                 count == 0 ? "end of file" : std::strerror(errno));
    Log("line", "failed; opening it again");
    reopen_at_ = now + kReopenPause;
    output_.clear();
    sim_.LineDropped();
    return;
  }
}

void SimRunner::WriteDue(SimTime now) {
  for (TimedWrite& write : sim_.TakeDue(now)) {
    if (!write.bytes.empty()) {
      output_.insert(output_.end(), write.bytes.begin(), write.bytes.end());
      Log("tx", HexBytes(write.bytes, ""));
    }
    if (write.hang_up_after) {
      // With nothing left to carry (hangup-after 0 answers nothing), the line goes at once: a
      // late hangup would land after the client's receive window and look like silence.
      hangup_at_ = output_.empty() ? now : now + kHangupGrace;
      sim_.LineDropped();
      return;
    }
  }
}

void SimRunner::FlushOutput() {
  while (!output_.empty() && !reopen_at_) {
    const ssize_t written = ::write(line_.fd(), output_.data(), output_.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      if (errno != EAGAIN && errno != EWOULDBLOCK) {
        output_.clear();  // nobody to take it; ReadLine notices a line that has gone
      }
      return;
    }
    output_.erase(output_.begin(), output_.begin() + written);
  }
}

void SimRunner::HandleEvents() {
  for (const SimEvent& event : sim_.TakeEvents()) {
    switch (event.kind) {
      case SimEvent::Kind::kRequest:
        Log("rx", event.text);
        break;
      case SimEvent::Kind::kIgnored:
        Log("ignored", event.text);
        break;
      case SimEvent::Kind::kRefused:
        Log("refused", event.text);
        std::fprintf(stderr, "tarvel-sim: %s\n", event.text.c_str());
        break;
      case SimEvent::Kind::kUpdateEnded:
        if (!save_image_path_.empty()) {
          const SimOutcome<Done> written =
              WriteImageFile(save_image_path_, sim_.model().update().image);
          if (!written) {
            std::fprintf(stderr, "tarvel-sim: --save-image: %s\n", written.error().c_str());
          }
        }
        break;
    }
  }
}

SimOutcome<std::string> SimRunner::Hangup() {
  Log("hangup", line_.path());
  hangup_at_.reset();
  output_.clear();
  sim_.LineDropped();
  if (SimOutcome<Done> reopened = line_.Reopen(); !reopened) {
    reopen_at_ = SimClock::now() + kReopenPause;
    return FailWith(reopened.error());
  }
  Log("line", line_.path());
  return line_.path();
}

void SimRunner::Log(const char* kind, const std::string& text) {
  if (log_) {
    std::fprintf(log_.get(), "%s %s %s\n", WallClockText().c_str(), kind, text.c_str());
    std::fflush(log_.get());
  }
}

}  // namespace tarvel::sim
