/*
 * Talks to the simulator over a loopback TCP connection, in lines of text. Connect starts Winsock
 * and opens the socket; Command sends one line and reads one line back, and MultiLineCommand and
 * Ok interpret that answer. Nothing but order ties an answer to its command, so each answer must
 * be read to its end before the next command is sent. Bytes received beyond a line wait in
 * pending_ for the next ReadLine.
 */
#include "sim_control_win32.h"

#include <ws2tcpip.h>

#include <charconv>
#include <utility>

namespace tarvel::gui_test {
namespace {

// The simulator answers at once; this only bounds a broken channel.
constexpr DWORD kAnswerTimeoutMs = 5000;

std::string WinsockError(const char* what) {
  return what + (": " + std::to_string(WSAGetLastError()));
}

}  // namespace

std::optional<SimControl> SimControl::Connect(unsigned short port, std::string* error) {
  WSADATA data{};
  // Winsock counts its users: every successful start is matched by the WSACleanup in Close.
  if (const int status = WSAStartup(MAKEWORD(2, 2), &data); status != 0) {
    if (error != nullptr) {
      *error = "WSAStartup: " + std::to_string(status);
    }
    return std::nullopt;
  }
  SimControl control(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  if (control.socket_ == INVALID_SOCKET) {
    if (error != nullptr) {
      *error = WinsockError("socket");
    }
    // Close does nothing without a socket, so this path has to balance WSAStartup itself. When the
    // connection fails further down, the destructor does it.
    WSACleanup();
    return std::nullopt;
  }
  // Winsock takes this option as a DWORD of milliseconds. It limits each recv, not a whole answer.
  const DWORD timeout = kAnswerTimeoutMs;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (setsockopt(control.socket_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout),
                 sizeof timeout) != 0 ||
      connect(control.socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (error != nullptr) {
      *error = WinsockError("connect to the simulator's control port");
    }
    return std::nullopt;
  }
  return control;
}

// The source is left with INVALID_SOCKET, so its destructor skips Close's work and WSACleanup runs
// once per connection.
SimControl::SimControl(SimControl&& other) noexcept
    : socket_(std::exchange(other.socket_, INVALID_SOCKET)), pending_(std::move(other.pending_)) {}

SimControl& SimControl::operator=(SimControl&& other) noexcept {
  if (this != &other) {
    // Ends this object's own connection first; overwriting socket_ would leak it along with its
    // Winsock start.
    Close();
    socket_ = std::exchange(other.socket_, INVALID_SOCKET);
    pending_ = std::move(other.pending_);
  }
  return *this;
}

SimControl::~SimControl() {
  Close();
}

void SimControl::Close() {
  if (socket_ != INVALID_SOCKET) {
    closesocket(socket_);
    socket_ = INVALID_SOCKET;
    WSACleanup();
  }
}

// Takes one line from pending_, receiving more until a newline is there. With "ok 2\r\nab"
// buffered it returns "ok 2" and keeps "ab".
std::optional<std::string> SimControl::ReadLine() {
  for (;;) {
    const std::size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') {
        line.pop_back();
      }
      return line;
    }
    char buffer[4096];
    const int received = recv(socket_, buffer, static_cast<int>(sizeof buffer), 0);
    // Zero means the peer closed the connection; a negative result is an error or the timeout.
    if (received <= 0) {
      return std::nullopt;
    }
    pending_.append(buffer, static_cast<std::size_t>(received));
  }
}

std::optional<std::string> SimControl::Command(std::string_view command) {
  std::string line(command);
  line += '\n';
  std::size_t sent = 0;
  // send may accept only part of the data, so the rest is offered again.
  while (sent < line.size()) {
    const int written = send(socket_, line.data() + sent, static_cast<int>(line.size() - sent), 0);
    if (written <= 0) {
      return std::nullopt;
    }
    sent += static_cast<std::size_t>(written);
  }
  return ReadLine();
}

// Expects "ok <count>", that many lines, then "end": after "ok 2" come two lines and "end". Any
// departure gives nullopt, not a partial list.
std::optional<std::vector<std::string>> SimControl::MultiLineCommand(std::string_view command) {
  const auto head = Command(command);
  if (!head || head->rfind("ok ", 0) != 0) {
    return std::nullopt;
  }
  std::size_t count = 0;
  const char* first = head->data() + 3;
  const char* last = head->data() + head->size();
  // The number must fill the rest of the line: "ok 2x" stops early and is refused.
  if (const auto [end, status] = std::from_chars(first, last, count);
      status != std::errc{} || end != last) {
    return std::nullopt;
  }
  std::vector<std::string> lines;
  for (std::size_t index = 0; index < count; ++index) {
    auto line = ReadLine();
    if (!line) {
      return std::nullopt;
    }
    lines.push_back(std::move(*line));
  }
  // Reading the end line also removes it, so it is not taken for the next command's answer.
  if (ReadLine() != std::optional<std::string>("end")) {
    return std::nullopt;
  }
  return lines;
}

// Accepts "ok" alone or followed by a space, such as "ok 5", but not "okay".
bool SimControl::Ok(std::string_view command) {
  const auto answer = Command(command);
  return answer && (*answer == "ok" || answer->rfind("ok ", 0) == 0);
}

}  // namespace tarvel::gui_test
