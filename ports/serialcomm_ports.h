// The Windows port list built from what the system reports: the values of the SERIALCOMM registry
// key and the SetupAPI records of the ports class. Portable, so that tests can fill both.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ports/port_discovery.h"

namespace tarvel {

// One value of HKLM\HARDWARE\DEVICEMAP\SERIALCOMM.
struct SerialCommValue {
  std::string name;   // the kernel device ("\Device\Serial0"), in UTF-8
  std::wstring data;  // the port ("COM1"), as the registry holds it
};

// What SetupAPI reports of one device of the ports class.
struct PortDeviceRecord {
  std::string port_name;      // the "PortName" of its device key ("COM3")
  std::string instance_id;    // "USB\VID_0403&PID_6001\A5XK3RJT"
  std::string friendly_name;  // "USB Serial Port (COM3)"
  std::string manufacturer;
  std::string service;  // the driver's service ("FTDIBUS")
};

struct WindowsPortFacts {
  std::optional<std::vector<SerialCommValue>> serial_comm;  // none: the key could not be opened
  std::vector<PortDeviceRecord> devices;
};

// The COM port number named by one data text of the SERIALCOMM registry key: none when the text
// holds no "COM" (case-sensitive); otherwise the text from its fourth character on, read as an
// unsigned decimal number after leading white space (0 when no digit comes first). The first three
// characters are skipped wherever "COM" stood, so "XCOM5" gives 0. A sign is not a digit; numbers
// beyond the int range saturate at its maximum rather than wrapping to a negative port number.
std::optional<int> ComPortNumberFromText(std::wstring_view data);

// The USB vendor and product ids and the serial number that a device instance id carries, as
// USB\VID_0403&PID_6001\A5XK3RJT or FTDIBUS\VID_0403+PID_6001+A5XK3RJTA\0000 do. An instance
// part that Windows made up (it holds '&') is no serial number.
PortIdentity IdentityFromInstanceId(std::string_view instance_id);

// One entry per SERIALCOMM value whose data names a COM port, in the registry's order, named
// "COMn", described by the value's name and identified by the device record with that port name.
std::vector<SerialPortInfo> SerialCommPorts(const WindowsPortFacts& facts);

}  // namespace tarvel
