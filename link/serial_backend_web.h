// The serial port of a web browser (Web Serial), for a page built with emscripten. The page
// chooses the port with the browser's chooser (navigator.serial.requestPort needs the user's click,
// which WebAssembly cannot wait for) and hands it over as Module.serialPortChosen; SerialPort::Open
// with kWebSerialChosenPort then opens that port at 115200 8N1.
//
// Every wait suspends the WebAssembly call through Asyncify and lets the browser run until bytes
// arrive or the time is up, so the module must be linked with -sASYNCIFY and the calls that reach
// the port must be made asynchronously (ccall with {async: true}).
#pragma once

namespace tarvel {

// The one device name that the browser back-end opens: the port the page's chooser returned.
inline constexpr const char* kWebSerialChosenPort = "web-serial:chosen";

// Why the browser did not open the port: the code of a failed Open's SerialError, numbered the
// same in serial_backend_web.js (its message holds the browser's own words, such as "Failed to
// open serial port.").
enum WebSerialOpenCode : int {
  kWebSerialNoPortChosen = 1,  // the page handed no port over
  kWebSerialNotFound = 2,      // NotFoundError: the chooser was closed without a port
  kWebSerialAlreadyOpen = 3,   // InvalidStateError: open already in this page
  kWebSerialBusy = 4,          // NetworkError: another program holds the port
  kWebSerialForbidden = 5,     // SecurityError: the page may not use the port
  kWebSerialOtherError = 6,    // anything else the browser threw
};

}  // namespace tarvel
