// Port discovery on Windows: the values of HKLM\HARDWARE\DEVICEMAP\SERIALCOMM name the ports,
// SetupAPI's records of the ports class say what stands behind them.
#include <windows.h>
// setupapi.h needs the types of windows.h.
#include <setupapi.h>

#include <string>
#include <utility>
#include <vector>

#include "base/unique_handle_win32.h"
#include "ports/port_discovery.h"
#include "ports/serialcomm_ports.h"

namespace tarvel {
namespace {

constexpr DWORD kTextChars = 260;

// GUID_DEVCLASS_PORTS, spelt out so that no GUID library has to be linked for it.
constexpr GUID kPortsClass = {
    0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

std::string Narrow(std::wstring_view wide) {
  if (wide.empty()) {
    return {};
  }
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, nullptr);
  if (length <= 0) {
    return {};
  }
  std::string narrow(static_cast<std::size_t>(length), '\0');
  if (::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), narrow.data(),
                            length, nullptr, nullptr) != length) {
    return {};
  }
  return narrow;
}

// Registry text need not end in a null; it ends at its size or its first null, whichever is first.
std::wstring TextOf(const wchar_t* data, DWORD bytes) {
  std::wstring text(data, bytes / sizeof(wchar_t));
  const std::size_t null = text.find(L'\0');
  return null == std::wstring::npos ? text : text.substr(0, null);
}

// All values in the registry's order; none when the key cannot be opened. The enumeration ends at
// the first index that fails, for whatever reason (no more values, or one that does not fit).
std::optional<std::vector<SerialCommValue>> ReadSerialComm() {
  UniqueRegKey key;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ,
                      key.receive()) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::vector<SerialCommValue> values;
  for (DWORD index = 0;; ++index) {
    wchar_t name[kTextChars] = {};
    wchar_t data[kTextChars] = {};
    DWORD name_chars = kTextChars;
    DWORD data_bytes = sizeof(data);
    if (::RegEnumValueW(key.get(), index, name, &name_chars, nullptr, nullptr,
                        reinterpret_cast<BYTE*>(data), &data_bytes) != ERROR_SUCCESS) {
      break;
    }
    values.push_back({Narrow(std::wstring_view(name, name_chars)), TextOf(data, data_bytes)});
  }
  return values;
}

// SetupAPI's list of devices; failure is INVALID_HANDLE_VALUE.
struct DeviceInfoSetTraits {
  using Handle = HDEVINFO;
  static HDEVINFO None() { return INVALID_HANDLE_VALUE; }
  static bool Valid(HDEVINFO set) { return set != INVALID_HANDLE_VALUE; }
  static void Close(HDEVINFO set) { ::SetupDiDestroyDeviceInfoList(set); }
};
using DeviceInfoSet = UniqueResource<DeviceInfoSetTraits>;

std::string DeviceProperty(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property) {
  wchar_t text[kTextChars] = {};
  DWORD bytes = 0;
  if (!::SetupDiGetDeviceRegistryPropertyW(set, &device, property, nullptr,
                                           reinterpret_cast<BYTE*>(text), sizeof(text), &bytes)) {
    return {};
  }
  return Narrow(TextOf(text, bytes));
}

std::string PortNameOf(HDEVINFO set, SP_DEVINFO_DATA& device) {
  UniqueRegKey key(::SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ));
  if (key.get() == nullptr) {
    return {};
  }
  wchar_t data[kTextChars] = {};
  DWORD bytes = sizeof(data);
  DWORD type = 0;
  if (::RegQueryValueExW(key.get(), L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(data),
                         &bytes) != ERROR_SUCCESS ||
      type != REG_SZ) {
    return {};
  }
  return Narrow(TextOf(data, bytes));
}

// The present devices of the ports class that have a port name; none where SetupAPI knows none.
std::vector<PortDeviceRecord> ReadPortDevices() {
  std::vector<PortDeviceRecord> records;
  const DeviceInfoSet set(::SetupDiGetClassDevsW(&kPortsClass, nullptr, nullptr, DIGCF_PRESENT));
  if (!set.valid()) {
    return records;
  }
  for (DWORD index = 0;; ++index) {
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof(device);
    if (!::SetupDiEnumDeviceInfo(set.get(), index, &device)) {
      break;
    }
    PortDeviceRecord record;
    record.port_name = PortNameOf(set.get(), device);
    if (record.port_name.empty()) {
      continue;
    }
    wchar_t instance_id[kTextChars] = {};
    if (::SetupDiGetDeviceInstanceIdW(set.get(), &device, instance_id, kTextChars, nullptr)) {
      record.instance_id = Narrow(instance_id);
    }
    record.friendly_name = DeviceProperty(set.get(), device, SPDRP_FRIENDLYNAME);
    record.manufacturer = DeviceProperty(set.get(), device, SPDRP_MFG);
    record.service = DeviceProperty(set.get(), device, SPDRP_SERVICE);
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace

std::vector<SerialPortInfo> ListSerialPorts() {
  WindowsPortFacts facts{ReadSerialComm(), {}};
  if (facts.serial_comm && !facts.serial_comm->empty()) {
    facts.devices = ReadPortDevices();
  }
  return SerialCommPorts(facts);
}

}  // namespace tarvel
