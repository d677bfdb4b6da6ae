// The line settings of the repeater link on POSIX terminals, for both of its ends: the port that
// talks to a repeater and the simulator that stands in for one.
#pragma once

namespace tarvel {

// Raw 8N1 bytes without flow control or echo, reads that return what is there at once, and, with
// set_speed, 115200 bit/s both ways (a pseudo-terminal's master side takes no speed). False, with
// errno from the call that failed, when the terminal refuses them.
bool SetRawLine(int fd, bool set_speed = true);

}  // namespace tarvel
