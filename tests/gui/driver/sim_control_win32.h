// A client of tarvel-sim's control channel (text lines over TCP on 127.0.0.1): one command per
// line, one answer per command. Single-line answers are "ok ..." or "error ..."; multi-line ones
// are "ok N", N lines, "end".
#pragma once

#include <winsock2.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel::gui_test {

class SimControl {
 public:
  // Connects to the channel on 127.0.0.1:`port`; nothing (with `error` set) on failure.
  static std::optional<SimControl> Connect(unsigned short port, std::string* error);

  SimControl(SimControl&& other) noexcept;
  SimControl& operator=(SimControl&& other) noexcept;
  SimControl(const SimControl&) = delete;
  SimControl& operator=(const SimControl&) = delete;
  ~SimControl();

  // Sends `command` and returns the one answer line (without its line end), or nothing when the
  // channel fails or stays silent.
  std::optional<std::string> Command(std::string_view command);
  // Sends `command` and returns the lines of a multi-line answer; nothing when the answer is not
  // "ok N" followed by N lines and "end".
  std::optional<std::vector<std::string>> MultiLineCommand(std::string_view command);
  // Command() that must answer "ok" or "ok ...": true when it did.
  bool Ok(std::string_view command);

 private:
  explicit SimControl(SOCKET socket) : socket_(socket) {}
  std::optional<std::string> ReadLine();
  void Close();

  SOCKET socket_ = INVALID_SOCKET;
  std::string pending_;  // bytes received after the last line handed out
};

}  // namespace tarvel::gui_test
