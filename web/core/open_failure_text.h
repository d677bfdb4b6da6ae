// What the page says when the browser will not open a port: the system's own message ("Serial
// port open failure"), then in plain words what the browser said and what to do.
#pragma once

#include <string>

#include "link/serial_backend.h"

namespace tarvel::web {

// "Serial port open failure: ..." for a failed open of the browser's back-end (its
// WebSerialOpenCode and the browser's words), the "no port chosen" text when none was chosen.
std::string PortOpenFailureText(const SerialError& error);

}  // namespace tarvel::web
