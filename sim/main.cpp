// tarvel-sim: a simulated repeater on a pseudo-terminal, for the tool's tests, demos and anyone
// writing host software for the repeater without one at hand.
#include <signal.h>
#include <sys/signalfd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/unique_fd.h"
#include "sim/options.h"
#include "sim/sim_runner_posix.h"

namespace {

int Fail(const std::string& message) {
  std::fprintf(stderr, "tarvel-sim: %s\n", message.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tarvel::sim;
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const ParsedOptions parsed = ParseSimOptions(args);
  if (!parsed) {
    return Fail(parsed.error());
  }
  const SimOptions& options = *parsed;
  if (options.help) {
    std::fputs(SimHelpText().c_str(), stdout);
    return 0;
  }

  // The stop signals arrive as readable data in the loop, so that the link is removed and
  // everything closes through the owners.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGHUP);
  if (sigprocmask(SIG_BLOCK, &stop_signals, nullptr) != 0 || signal(SIGPIPE, SIG_IGN) == SIG_ERR) {
    return Fail(std::string("signals: ") + std::strerror(errno));
  }
  const tarvel::UniqueFd signal_fd(signalfd(-1, &stop_signals, SFD_CLOEXEC));
  if (!signal_fd.valid()) {
    return Fail(std::string("signalfd: ") + std::strerror(errno));
  }

  SimOutcome<SerialLine> line = options.device_path.empty()
                                    ? SerialLine::OpenPseudoTerminal(options.link_path)
                                    : SerialLine::OpenDevice(options.device_path);
  if (!line) {
    return Fail(line.error());
  }
  std::optional<ControlServer> control;
  if (options.control_port) {
    SimOutcome<ControlServer> listening = ControlServer::Listen(*options.control_port);
    if (!listening) {
      return Fail(listening.error());
    }
    control = std::move(listening).value();
  }
  LogFile log;
  if (!options.log_path.empty()) {
    log.reset(std::fopen(options.log_path.c_str(), "a"));
    if (!log) {
      return Fail(options.log_path + ": " + std::strerror(errno));
    }
  }

  std::printf("%s\n", line->path().c_str());
  if (control) {
    std::printf("%d\n", control->port());
  }
  if (std::fflush(stdout) != 0) {
    return Fail(std::string("standard output: ") + std::strerror(errno));
  }
  SimRunner runner(options, std::move(line).value(), std::move(control), std::move(log));
  return runner.Run(signal_fd.get());
}
