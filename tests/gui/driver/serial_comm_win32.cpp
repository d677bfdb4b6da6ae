/*
 * Replaces or lists the values of one registry key under HKEY_LOCAL_MACHINE. SetSerialComm empties
 * the key and then writes the new entries one by one, so a failure on the way leaves it partly
 * changed. ReadSerialComm walks the values by index until the registry reports that there are no
 * more. On Windows, writing here normally needs administrator rights.
 */
#include "serial_comm_win32.h"

#include <windows.h>
#include <iterator>

#include "base/unique_handle_win32.h"
#include "win32_error_win32.h"

namespace tarvel::gui_test {
namespace {

constexpr wchar_t kSerialCommKey[] = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";

// Registry functions return their error code instead of setting the last error, so the status is
// passed in.
bool Fail(std::wstring* error, const std::wstring& what, LSTATUS status) {
  if (error != nullptr) {
    *error = what + L": " + DescribeError(static_cast<DWORD>(status));
  }
  return false;
}

}  // namespace

bool SetSerialComm(const SerialCommEntries& entries, std::wstring* error) {
  UniqueRegKey key;
  // HARDWARE lives only in memory, so the key must be volatile too.
  LSTATUS status =
      RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSerialCommKey, 0, nullptr, REG_OPTION_VOLATILE,
                      KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, key.receive(), nullptr);
  if (status != ERROR_SUCCESS) {
    return Fail(error, L"RegCreateKeyExW(SERIALCOMM)", status);
  }
  for (;;) {
    // Always the first value: deleting one renumbers the rest.
    wchar_t name[256] = {};
    // The call overwrites this length with that of the name found, so it is set to the full
    // capacity, in characters, on each round.
    DWORD name_length = static_cast<DWORD>(std::size(name));
    status = RegEnumValueW(key.get(), 0, name, &name_length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) {
      break;
    }
    if (status != ERROR_SUCCESS) {
      return Fail(error, L"RegEnumValueW(SERIALCOMM)", status);
    }
    status = RegDeleteValueW(key.get(), name);
    if (status != ERROR_SUCCESS) {
      return Fail(error, L"RegDeleteValueW(" + std::wstring(name) + L")", status);
    }
  }
  for (const auto& [name, port] : entries) {
    // The size is in bytes and includes the terminator: L"COM7" gives (4 + 1) * 2 = 10.
    const DWORD bytes = static_cast<DWORD>((port.size() + 1) * sizeof(wchar_t));
    // A name that occurs twice in `entries` ends up as one value holding the later port.
    status = RegSetValueExW(key.get(), name.c_str(), 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(port.c_str()), bytes);
    if (status != ERROR_SUCCESS) {
      return Fail(error, L"RegSetValueExW(" + name + L")", status);
    }
  }
  return true;
}

std::optional<SerialCommEntries> ReadSerialComm(std::wstring* error) {
  UniqueRegKey key;
  LSTATUS status =
      RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSerialCommKey, 0, KEY_QUERY_VALUE, key.receive());
  if (status != ERROR_SUCCESS) {
    Fail(error, L"RegOpenKeyExW(SERIALCOMM)", status);
    return std::nullopt;
  }
  SerialCommEntries entries;
  for (DWORD index = 0;; ++index) {
    wchar_t name[256] = {};
    DWORD name_length = static_cast<DWORD>(std::size(name));
    wchar_t port[64] = {};
    // Stored strings need not end in a terminator. Of the 128 bytes 126 are offered, so the last
    // character stays zero; longer data makes the call fail with ERROR_MORE_DATA, and the whole
    // read with it.
    DWORD port_bytes = sizeof port - sizeof(wchar_t);  // keeps a terminator after the data
    DWORD type = 0;
    status = RegEnumValueW(key.get(), index, name, &name_length, nullptr, &type,
                           reinterpret_cast<BYTE*>(port), &port_bytes);
    if (status == ERROR_NO_MORE_ITEMS) {
      // Running out of values is the one successful end; a key without values gives an empty list,
      // not nullopt.
      return entries;
    }
    if (status != ERROR_SUCCESS || type != REG_SZ) {
      Fail(error, L"RegEnumValueW(SERIALCOMM)", status);
      return std::nullopt;
    }
    entries.emplace_back(name, port);
  }
}

}  // namespace tarvel::gui_test
