// The serial port of a web browser (Web Serial), for a page built with emscripten. The page
// chooses the port with the browser's chooser (navigator.serial.requestPort needs the user's click,
// which WebAssembly cannot wait for) and hands it over as Module.serialPortChosen; SerialPort::Open
// with kWebSerialChosenPort then opens that port at 115200 8N1.
//
// Every wait suspends the WebAssembly call through Asyncify and lets the browser run until bytes
// arrive or the time is up, so the module must be linked with -sASYNCIFY and the calls that reach
// the port must be made asynchronously (ccall with {async: true}).
#pragma once

#include <string>

namespace tarvel {

// The one device name that the browser back-end opens: the port the page's chooser returned.
inline constexpr const char* kWebSerialChosenPort = "web-serial:chosen";

// Why the last Open failed, as the browser said it ("NetworkError: Failed to open serial port."),
// or "NoPortChosen" when the page handed no port over; empty after a successful Open.
std::string WebSerialOpenError();

}  // namespace tarvel
