// What the page says when the browser will not open a port: the system's own message ("Serial
// port open failure"), then in plain words what the browser said and what to do.
#pragma once

#include <string>
#include <string_view>

namespace tarvel::web {

// "Serial port open failure: ..." from what the browser said (WebSerialOpenError), or the
// "no port chosen" text when it says NoPortChosen.
std::string PortOpenFailureText(std::string_view browser_error);

}  // namespace tarvel::web
