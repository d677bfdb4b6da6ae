/*
 * Chooses the advice by the error's code, not its wording, and falls back on the error's own
 * message for codes without advice.
 */
#include "web/core/open_failure_text.h"

#include "link/serial_backend_web.h"
#include "operations/outcome_words.h"

namespace tarvel::web {

std::string PortOpenFailureText(const SerialError& error) {
  const std::string head = std::string(kPortOpenFailureText) + ": ";
  switch (error.code) {
    // Both codes mean that the operator has no port yet, so they share one text.
    case kWebSerialNoPortChosen:
    case kWebSerialNotFound:
      return head +
             "no port was chosen. Press Connect and pick the repeater's adapter in the list.";
    case kWebSerialAlreadyOpen:
      return head + "the port is already open in this page. Disconnect first.";
    case kWebSerialBusy:
      return head +
             "the port is busy: another program (a terminal, tarvelctl, another browser tab) "
             "holds it. Close it there and connect again.";
    case kWebSerialForbidden:
      return head + "the browser does not allow this page to use the port.";
    // An empty message yields the bare heading, without a dangling colon.
    default:
      return error.message.empty() ? std::string(kPortOpenFailureText) : head + error.message;
  }
}

}  // namespace tarvel::web
