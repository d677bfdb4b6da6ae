/*
 * Reads the terminal's current settings, changes them for raw 8N1 bytes and applies them at once,
 * without waiting for pending output to drain.
 */
#include "link/raw_line_posix.h"

#include <termios.h>

namespace tarvel {

bool SetRawLine(int fd, bool set_speed) {
  termios settings{};
  if (::tcgetattr(fd, &settings) != 0) {
    return false;
  }
  ::cfmakeraw(&settings);
  settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  // CLOCAL ignores the modem control lines; CREAD enables the receiver.
  settings.c_cflag |= CS8 | CLOCAL | CREAD;
  settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
  if (set_speed &&
      (::cfsetispeed(&settings, B115200) != 0 || ::cfsetospeed(&settings, B115200) != 0)) {
    return false;
  }
  return ::tcsetattr(fd, TCSANOW, &settings) == 0;
}

}  // namespace tarvel
