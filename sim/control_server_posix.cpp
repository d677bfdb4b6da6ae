/*
 * Runs the control channel as non-blocking sockets driven by the caller's poll loop. After Listen,
 * each round goes AddPollFds, poll, then Service, which reads what came, has the handler answer
 * the whole lines and sends the answers. Each client's input and output strings carry a partial
 * line and unsent bytes over to the next round, so a slow client does not hold up the others.
 */
#include "sim/control_server_posix.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tarvel::sim {
namespace {

// A client that sends this much without a line end is not speaking the language.
constexpr std::size_t kMaxLineBytes = 64 * 1024;

}  // namespace

SimOutcome<ControlServer> ControlServer::Listen(int port) {
  ControlServer server;
  server.listener_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  const int reuse = 1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // getsockname must come after bind: it overwrites address with the bound one, which is how port
  // 0 becomes the port the system chose.
  if (!server.listener_.valid() ||
      ::setsockopt(server.listener_.get(), SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) != 0 ||
      ::bind(server.listener_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) !=
          0 ||
      ::listen(server.listener_.get(), 8) != 0 ||
      ::getsockname(server.listener_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return "control port " + std::to_string(port) + ": " + std::strerror(errno);
  }
  server.port_ = ntohs(address.sin_port);
  return server;
}

void ControlServer::AddPollFds(std::vector<pollfd>& fds) const {
  fds.push_back({listener_.get(), POLLIN, 0});
  for (const Client& client : clients_) {
    // POLLOUT is asked for only while an answer waits; an idle socket is nearly always writable,
    // and poll would return at once.
    const short events = static_cast<short>(client.output.empty() ? POLLIN : POLLIN | POLLOUT);
    fds.push_back({client.fd.get(), events, 0});
  }
}

void ControlServer::Service(const std::vector<pollfd>& fds, const Handler& handler) {
  const auto events_of = [&](int fd) -> short {
    const auto it =
        std::find_if(fds.begin(), fds.end(), [&](const pollfd& p) { return p.fd == fd; });
    return it == fds.end() ? short{0} : it->revents;
  };
  for (Client& client : clients_) {
    const short events = events_of(client.fd.get());
    // Hangups and errors go through Read too, so that bytes sent before the end are still
    // answered.
    if ((events & (POLLIN | POLLHUP | POLLERR)) != 0 && !Read(client, handler)) {
      Flush(client);  // the answers to its last lines, if it still listens
      client.closing = true;
      continue;
    }
    // Tried without waiting for POLLOUT, so a fresh answer leaves in the same round; a full socket
    // just keeps the rest.
    if (!client.output.empty() && !Flush(client)) {
      client.closing = true;
    }
  }
  // Erased after the loop, since erasing inside it would invalidate the iteration.
  std::erase_if(clients_, [](const Client& client) { return client.closing; });
  if ((events_of(listener_.get()) & POLLIN) != 0) {
    Accept();
  }
}

void ControlServer::Accept() {
  for (;;) {
    UniqueFd fd(::accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!fd.valid()) {
      return;  // none waiting (EAGAIN), or one that gave up before it was taken
    }
    clients_.push_back({std::move(fd), {}, {}, false});
  }
}

bool ControlServer::Read(Client& client, const Handler& handler) {
  char buffer[4096];
  bool open = true;
  for (;;) {
    const ssize_t count = ::read(client.fd.get(), buffer, sizeof buffer);
    if (count == 0) {
      open = false;
      break;
    }
    if (count < 0) {
      if (errno == EINTR) {
        continue;
      }
      open = errno == EAGAIN || errno == EWOULDBLOCK;
      break;
    }
    client.input.append(buffer, static_cast<std::size_t>(count));
  }
  // One read can bring several lines or part of one: "a\nb" calls the handler with "a", without
  // its line feed, and keeps "b".
  for (std::size_t end; (end = client.input.find('\n')) != std::string::npos;) {
    const std::string line = client.input.substr(0, end);
    client.input.erase(0, end + 1);
    client.output += handler(line);
  }
  // The limit applies to the unfinished rest, after whole lines are taken out.
  return open && client.input.size() <= kMaxLineBytes;
}

bool ControlServer::Flush(Client& client) {
  while (!client.output.empty()) {
    const ssize_t sent =
        ::send(client.fd.get(), client.output.data(), client.output.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) {
        continue;
      }
      // A full socket is no failure: the unsent bytes stay in output.
      return errno == EAGAIN || errno == EWOULDBLOCK;
    }
    client.output.erase(0, static_cast<std::size_t>(sent));
  }
  return true;
}

}  // namespace tarvel::sim
