// Port discovery on Windows: the values of HKLM\HARDWARE\DEVICEMAP\SERIALCOMM.
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "link/port_discovery.h"
#include "link/win32_handle.h"

namespace tarvel {
namespace {

constexpr DWORD kTextChars = 260;

struct SerialCommValue {
  std::wstring name;
  std::wstring data;
};

// All values in the registry's order; false when the key cannot be opened. The enumeration ends
// at the first index that fails, for whatever reason (no more values, or one that does not fit).
bool ReadSerialComm(std::vector<SerialCommValue>& values) {
  UniqueRegKey key;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ,
                      key.receive()) != ERROR_SUCCESS) {
    return false;
  }
  for (DWORD index = 0;; ++index) {
    wchar_t name[kTextChars] = {};
    wchar_t data[kTextChars] = {};
    DWORD name_chars = kTextChars;
    DWORD data_bytes = sizeof(data);
    if (::RegEnumValueW(key.get(), index, name, &name_chars, nullptr, nullptr,
                        reinterpret_cast<BYTE*>(data), &data_bytes) != ERROR_SUCCESS) {
      break;
    }
    // The data need not end in a null; it ends at its size or its first null, whichever is first.
    std::wstring text(data, data_bytes / sizeof(wchar_t));
    text.resize(text.find(L'\0') == std::wstring::npos ? text.size() : text.find(L'\0'));
    values.push_back({std::wstring(name, name_chars), std::move(text)});
  }
  return true;
}

std::string Narrow(const std::wstring& wide) {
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

}  // namespace

int ListComPorts(int* ports) {
  if (ports == nullptr) {
    return -1;
  }
  std::vector<SerialCommValue> values;
  if (!ReadSerialComm(values)) {
    return -1;
  }
  std::vector<std::wstring> texts;
  texts.reserve(values.size());
  for (SerialCommValue& value : values) {
    texts.push_back(std::move(value.data));
  }
  return CollectComPortNumbers(texts, ports);
}

std::vector<SerialDeviceInfo> ListSerialDevices() {
  std::vector<SerialCommValue> values;
  std::vector<SerialDeviceInfo> devices;
  if (!ReadSerialComm(values)) {
    return devices;
  }
  for (const SerialCommValue& value : values) {
    if (const std::optional<int> number = ComPortNumberFromText(value.data)) {
      devices.push_back({"COM" + std::to_string(*number), Narrow(value.name)});
    }
  }
  return devices;
}

}  // namespace tarvel
