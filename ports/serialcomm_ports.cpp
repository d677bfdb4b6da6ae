/*
 * Turns the registry values and device records gathered in WindowsPortFacts into a port list,
 * working on plain data alone. SerialCommPorts takes the values in turn, has ComPortNumberFromText
 * read the port number from each, and looks for the device record of the same name.
 * IdentityFromInstanceId then splits that record's instance id into vendor, product and serial
 * number. Text that doesn't parse gives an empty result rather than an error, so one odd entry
 * costs only itself or its identity.
 */
#include "ports/serialcomm_ports.h"

#include <limits>

namespace tarvel {
namespace {

// The characters that wcstoul skips in the C locale.
bool IsSpace(wchar_t c) {
  return c == L' ' || c == L'\t' || c == L'\n' || c == L'\v' || c == L'\f' || c == L'\r';
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The four hex digits after key ("VID_"), in lower case as Linux writes them; empty when absent.
std::string HexIdAfter(std::string_view text, std::string_view key) {
  const std::size_t at = text.find(key);
  // The subtraction can't wrap, because find places the whole key inside text. "VID_04" leaves two
  // characters after the key, so it gives no id.
  if (at == std::string_view::npos || text.size() - at - key.size() < 4) {
    return {};
  }
  std::string id(text.substr(at + key.size(), 4));
  for (char& c : id) {
    if (!IsHexDigit(c)) {
      return {};
    }
    if (c >= 'A' && c <= 'F') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return id;
}

}  // namespace

std::optional<int> ComPortNumberFromText(std::wstring_view data) {
  if (data.find(L"COM") == std::wstring_view::npos) {
    return std::nullopt;
  }
  std::wstring_view rest = data.substr(3);
  std::size_t i = 0;
  while (i < rest.size() && IsSpace(rest[i])) {
    ++i;
  }
  constexpr long long kMax = std::numeric_limits<int>::max();
  long long number = 0;
  for (; i < rest.size() && rest[i] >= L'0' && rest[i] <= L'9'; ++i) {
    number = number * 10 + (rest[i] - L'0');
    // Capping after every digit keeps the next multiplication far inside long long, however many
    // digits follow: 99999999999 ends at 2147483647.
    if (number > kMax) {
      number = kMax;
    }
  }
  return static_cast<int>(number);
}

PortIdentity IdentityFromInstanceId(std::string_view instance_id) {
  PortIdentity identity;
  identity.vendor_id = HexIdAfter(instance_id, "VID_");
  identity.product_id = HexIdAfter(instance_id, "PID_");
  // One id without the other identifies nothing, so both are dropped together.
  if (identity.vendor_id.empty() || identity.product_id.empty()) {
    return {};
  }
  std::string_view serial;
  if (instance_id.starts_with("USB\\")) {
    const std::size_t last = instance_id.rfind('\\');
    // Index 3 is the backslash of the "USB\" prefix itself, so there is no instance part; without
    // this test the ids would be taken for one.
    serial = last == 3 ? std::string_view() : instance_id.substr(last + 1);
  } else {
    // Bus drivers of their own put it after the ids: VID_0403+PID_6001+A5XK3RJTA\0000.
    const std::size_t pid = instance_id.find("PID_");
    const std::size_t plus = instance_id.find('+', pid);
    if (plus != std::string_view::npos) {
      serial = instance_id.substr(plus + 1);
      // Cuts at the next backslash, so "A5XK3RJTA\0000" leaves "A5XK3RJTA"; with no backslash the
      // whole rest stays.
      serial = serial.substr(0, serial.find('\\'));
    }
  }
  // Only the serial number is dropped for a made-up instance part such as "6&1A2B&0&2"; the ids
  // stay.
  if (serial.find('&') == std::string_view::npos) {
    identity.serial_number = std::string(serial);
  }
  return identity;
}

std::vector<SerialPortInfo> SerialCommPorts(const WindowsPortFacts& facts) {
  std::vector<SerialPortInfo> ports;
  if (!facts.serial_comm) {
    return ports;
  }
  for (const SerialCommValue& value : *facts.serial_comm) {
    const std::optional<int> number = ComPortNumberFromText(value.data);
    if (!number) {
      continue;
    }
    // The name is rebuilt from the number, so data "COM03" becomes "COM3" and matches a device
    // record of that spelling.
    SerialPortInfo port{"COM" + std::to_string(*number), value.name, number, {}};
    for (const PortDeviceRecord& device : facts.devices) {
      if (device.port_name == port.name) {
        // This replaces the whole identity, so it must come before the fields filled from the
        // record. They are filled even when the instance id holds no USB ids.
        port.identity = IdentityFromInstanceId(device.instance_id);
        port.identity.friendly_name = device.friendly_name;
        port.identity.manufacturer = device.manufacturer;
        port.identity.driver = device.service;
        break;
      }
    }
    ports.push_back(std::move(port));
  }
  return ports;
}

}  // namespace tarvel
