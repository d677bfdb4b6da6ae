// Which serial ports this system offers, and what the system knows of each: the one list that
// the window and tarvelctl both show.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tarvel {

// The window's port list has room for this many COM numbers; further ones are dropped.
inline constexpr int kMaxComPorts = 256;

// What the system says of the device behind a port. Every field is empty where it says nothing
// (a built-in UART has no USB ids; wine knows no device behind its COM ports).
struct PortIdentity {
  std::string by_id;          // Linux: the /dev/serial/by-id name that leads to the port
  std::string vendor_id;      // USB vendor id, four lower-case hex digits ("0403")
  std::string product_id;     // USB product id, four lower-case hex digits ("6001")
  std::string serial_number;  // the USB serial number
  std::string manufacturer;
  std::string product;        // Linux: the USB product string
  std::string friendly_name;  // Windows: the device manager's name ("USB Serial Port (COM3)")
  std::string driver;         // Linux: the tty's driver ("ftdi_sio"); Windows: the device's service

  friend bool operator==(const PortIdentity&, const PortIdentity&) = default;
};

struct SerialPortInfo {
  std::string name;               // what SerialPort::Open(const std::string&) takes
  std::string description;        // what the system says about it in a few words; may be empty
  std::optional<int> com_number;  // Windows: the number its SERIALCOMM data names
  PortIdentity identity;

  friend bool operator==(const SerialPortInfo&, const SerialPortInfo&) = default;
};

// The serial ports a user would pick from.
// Windows: one "COMn" per value of HKLM\HARDWARE\DEVICEMAP\SERIALCOMM whose data names a COM port,
// in the registry's order, described by the value's name, identified through SetupAPI; none when
// the key cannot be read.
// Linux: /dev/serial/by-id links (described by the device they lead to), then ttyUSB*, ttyACM*
// and ttyS* ports with real hardware that no such link leads to (described by their driver),
// identified from sysfs.
std::vector<SerialPortInfo> ListSerialPorts();

// The window's view of the list: the COM numbers, in order, at most kMaxComPorts of them.
std::vector<int> ComPortNumbers(std::span<const SerialPortInfo> ports);

}  // namespace tarvel
