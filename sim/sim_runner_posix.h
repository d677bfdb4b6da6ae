// tarvel-sim's event loop: the line, the control channel, the timed replies and the signals.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/unique_fd.h"
#include "base/unique_file.h"
#include "sim/control_language.h"
#include "sim/control_server_posix.h"
#include "sim/model/simulator.h"
#include "sim/options.h"
#include "sim/serial_line_posix.h"

namespace tarvel::sim {

using LogFile = UniqueFile;

class SimRunner final : public ControlHost {
 public:
  SimRunner(const SimOptions& options, SerialLine line, std::optional<ControlServer> control,
            LogFile log);

  // Serves until a signal arrives on signal_fd (a signalfd) or "quit"; returns the exit status.
  int Run(int signal_fd);

  std::string LinePath() const override { return line_.path(); }
  SimOutcome<std::string> Hangup() override;
  void Quit() override { quit_ = true; }

 private:
  // The earliest of the next reply, a reopening and a hangup; nothing when none is pending.
  std::optional<SimTime> NextWake() const;
  // Opens a failed line again, or hangs up, when its time has come.
  void HandleLineTimers(SimTime now);
  void ReadLine(SimTime now);
  void WriteDue(SimTime now);
  void FlushOutput();
  void HandleEvents();
  void Log(const char* kind, const std::string& text);

  std::string save_image_path_;
  SerialLine line_;
  std::optional<ControlServer> control_;
  LogFile log_;
  Simulator sim_;
  std::vector<std::uint8_t> output_;  // due bytes the line has not taken yet
  std::optional<SimTime> hangup_at_;  // a fault's hangup, once its last frame has had time
  std::optional<SimTime> reopen_at_;  // a line that failed: opened again after a pause
  bool quit_ = false;
};

}  // namespace tarvel::sim
