/*
 * Checks the text for a port that would not open, made from a SerialError that holds a code and
 * the browser's own words. The known codes choose a fixed text and drop those words; the code for
 * other errors passes them on behind the fixed lead.
 */
#include "web/core/open_failure_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "link/serial_backend_web.h"

namespace tarvel::web {
namespace {

TEST(PortOpenFailureTextTest, NamesTheCauseTheBrowserGave) {
  // Two codes, no port chosen and not found, lead to the same advice. The last entry is a default
  // SerialError: it gives the bare lead, without a colon that nothing would follow.
  for (const auto& [error, text] : std::vector<std::pair<SerialError, std::string>>{
           {{kWebSerialNoPortChosen, "No port was chosen."},
            "Serial port open failure: no port was chosen. Press Connect and pick the repeater's "
            "adapter in the list."},
           {{kWebSerialNotFound, "NotFoundError: No port selected by the user."},
            "Serial port open failure: no port was chosen. Press Connect and pick the repeater's "
            "adapter in the list."},
           {{kWebSerialBusy, "NetworkError: Failed to open serial port."},
            "Serial port open failure: the port is busy: another program (a terminal, tarvelctl, "
            "another browser tab) holds it. Close it there and connect again."},
           {{kWebSerialAlreadyOpen, "InvalidStateError: The port is already open."},
            "Serial port open failure: the port is already open in this page. Disconnect first."},
           {{kWebSerialForbidden, "SecurityError: no"},
            "Serial port open failure: the browser does not allow this page to use the port."},
           {{kWebSerialOtherError, "TypeError: odd"}, "Serial port open failure: TypeError: odd"},
           {{}, "Serial port open failure"}}) {
    EXPECT_EQ(PortOpenFailureText(error), text);
  }
}

}  // namespace
}  // namespace tarvel::web
