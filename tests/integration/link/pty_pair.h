// A pseudo-terminal pair for tests: the test plays the far end on the master side, the code under
// test opens the slave's path like any serial device.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "base/unique_fd.h"

namespace tarvel::testing {

class PtyPair {
 public:
  PtyPair() {
    master_.reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!master_.valid() || ::grantpt(master_.get()) != 0 || ::unlockpt(master_.get()) != 0) {
      master_.reset();
      return;
    }
    char name[128] = {};
    if (::ptsname_r(master_.get(), name, sizeof(name)) != 0) {
      master_.reset();
      return;
    }
    slave_path_ = name;
    // The master side in raw mode too, so that bytes pass unchanged both ways.
    termios settings{};
    if (::tcgetattr(master_.get(), &settings) == 0) {
      ::cfmakeraw(&settings);
      ::tcsetattr(master_.get(), TCSANOW, &settings);
    }
  }

  bool valid() const { return master_.valid(); }
  int master() const { return master_.get(); }
  const std::string& slave_path() const { return slave_path_; }
  void CloseMaster() { master_.reset(); }

 private:
  UniqueFd master_;
  std::string slave_path_;
};

}  // namespace tarvel::testing
