// The control channel's listener: TCP on 127.0.0.1 only, any number of clients, text lines in,
// answers out. It knows nothing of the language; a handler turns each line into its answer.
#pragma once

#include <poll.h>

#include <functional>
#include <string>
#include <vector>

#include "base/unique_fd.h"
#include "sim/model/sim_outcome.h"

namespace tarvel::sim {

class ControlServer {
 public:
  using Handler = std::function<std::string(const std::string& line)>;

  // Listens on 127.0.0.1:port (0: a free port), or says why it cannot.
  static SimOutcome<ControlServer> Listen(int port);

  int port() const { return port_; }
  // The descriptors to poll, appended to `fds`.
  void AddPollFds(std::vector<pollfd>& fds) const;
  // Serves what `fds` (from AddPollFds, polled) reports: new clients, lines, pending answers.
  void Service(const std::vector<pollfd>& fds, const Handler& handler);

 private:
  struct Client {
    UniqueFd fd;
    std::string input;   // bytes after the last whole line
    std::string output;  // answer bytes not yet sent
    bool closing = false;
  };
  ControlServer() = default;
  void Accept();
  // False when the client has gone.
  static bool Read(Client& client, const Handler& handler);
  static bool Flush(Client& client);

  UniqueFd listener_;
  int port_ = 0;
  std::vector<Client> clients_;
};

}  // namespace tarvel::sim
