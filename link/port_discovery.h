// Which serial ports this system offers.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel {

inline constexpr int kMaxComPorts = 256;

// The COM port number named by one data text of the SERIALCOMM registry key: none when the text
// holds no "COM" (case-sensitive); otherwise the text from its fourth character on, read as an
// unsigned decimal number after leading white space (0 when no digit comes first). The first three
// characters are skipped wherever "COM" stood, so "XCOM5" gives 0. A sign is not a digit; numbers
// beyond the int range saturate at its maximum rather than wrapping to a negative port number.
std::optional<int> ComPortNumberFromText(std::wstring_view data);

// Stores the number of each text that names a port, in order, into ports (kMaxComPorts entries);
// numbers beyond the kMaxComPorts-th are dropped. Returns the count stored.
int CollectComPortNumbers(std::span<const std::wstring> data_texts, int* ports);

// The COM port numbers listed under HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM, in the
// registry's order, into ports (kMaxComPorts entries). Returns the count, or -1 when ports is null
// or the key cannot be opened. POSIX systems have no such key: there it always returns -1 (use
// ListSerialDevices).
int ListComPorts(int* ports);

struct SerialDeviceInfo {
  std::string name;         // what SerialPort::Open(const std::string&) takes
  std::string description;  // what the system says about it; may be empty
};

// The serial ports a user would pick from. Windows: "COMn" from SERIALCOMM, described by the
// registry value's name. Linux: /dev/serial/by-id links (described by the device they lead to),
// then ttyUSB*, ttyACM* and ttyS* ports with real hardware that no such link leads to (described
// by their driver).
std::vector<SerialDeviceInfo> ListSerialDevices();

}  // namespace tarvel
