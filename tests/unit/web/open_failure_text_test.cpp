#include "web/core/open_failure_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tarvel::web {
namespace {

TEST(PortOpenFailureTextTest, NamesTheCauseTheBrowserGave) {
  for (const auto& [browser_error, text] : std::vector<std::pair<std::string, std::string>>{
           {"NoPortChosen",
            "Serial port open failure: no port was chosen. Press Connect and pick the repeater's "
            "adapter in the list."},
           {"NetworkError: Failed to open serial port.",
            "Serial port open failure: the port is busy: another program (a terminal, tarvelctl, "
            "another browser tab) holds it. Close it there and connect again."},
           {"InvalidStateError: The port is already open.",
            "Serial port open failure: the port is already open in this page. Disconnect first."},
           {"TypeError: odd", "Serial port open failure: TypeError: odd"}}) {
    EXPECT_EQ(PortOpenFailureText(browser_error), text);
  }
}

}  // namespace
}  // namespace tarvel::web
