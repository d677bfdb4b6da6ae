#include "web/core/open_failure_text.h"

#include "device/display_text.h"

namespace tarvel::web {

std::string PortOpenFailureText(std::string_view browser_error) {
  const std::string head = std::string(kPortOpenFailureText) + ": ";
  if (browser_error == "NoPortChosen" || browser_error.starts_with("NotFoundError")) {
    return head + "no port was chosen. Press Connect and pick the repeater's adapter in the list.";
  }
  if (browser_error.starts_with("InvalidStateError")) {
    return head + "the port is already open in this page. Disconnect first.";
  }
  if (browser_error.starts_with("NetworkError")) {
    return head +
           "the port is busy: another program (a terminal, tarvelctl, another browser tab) "
           "holds it. Close it there and connect again.";
  }
  if (browser_error.starts_with("SecurityError")) {
    return head + "the browser does not allow this page to use the port.";
  }
  return head + std::string(browser_error);
}

}  // namespace tarvel::web
