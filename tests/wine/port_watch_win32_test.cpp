// The port watch on Windows, where the list of ports is polled: values added to and removed
// from HKLM\HARDWARE\DEVICEMAP\SERIALCOMM of the wine prefix (as the system does when an
// adapter is plugged in and pulled out) appear and leave at the next reading, with nothing
// reported in between. run_link_wine_tests.sh gives SERIALCOMM its values beforehand; the test
// puts them back as they were.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "base/unique_handle_win32.h"
#include "ports/port_discovery.h"
#include "ports/port_watch.h"

namespace tarvel::testing {
namespace {

using std::chrono::milliseconds;

constexpr wchar_t kSerialComm[] = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";

// Values this test adds to SERIALCOMM, removed again at its end whatever happened.
class SerialCommValues {
 public:
  SerialCommValues() {
    ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSerialComm, 0, KEY_SET_VALUE, key_.receive());
  }
  ~SerialCommValues() {
    for (const std::wstring& name : added_) {
      ::RegDeleteValueW(key_.get(), name.c_str());
    }
  }
  SerialCommValues(const SerialCommValues&) = delete;
  SerialCommValues& operator=(const SerialCommValues&) = delete;

  bool open() const { return key_.get() != nullptr; }
  bool Add(const std::wstring& name, const std::wstring& port) {
    added_.push_back(name);
    return ::RegSetValueExW(
               key_.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(port.c_str()),
               static_cast<DWORD>((port.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
  }
  bool Remove(const std::wstring& name) {
    std::erase(added_, name);
    return ::RegDeleteValueW(key_.get(), name.c_str()) == ERROR_SUCCESS;
  }

 private:
  UniqueRegKey key_;
  std::vector<std::wstring> added_;
};

std::vector<std::string> Names(const std::vector<SerialPortInfo>& ports) {
  std::vector<std::string> names;
  for (const SerialPortInfo& port : ports) {
    names.push_back(port.name);
  }
  return names;
}

TEST(PortWatchWin32, PortsAppearAndLeaveAsTheRegistryListChanges) {
  SerialCommValues values;
  ASSERT_TRUE(values.open()) << "run through run_link_wine_tests.sh";
  PortWatch watch(ListSerialPorts, milliseconds(20));
  EXPECT_FALSE(watch.uses_device_events());  // Windows: the list is polled
  const PortListChange first = watch.Next(milliseconds(20));
  EXPECT_EQ(Names(first.appeared), Names(ListSerialPorts()));  // every port already there
  EXPECT_TRUE(watch.Next(milliseconds(20)).empty());

  struct Step {
    const char* what;
    std::vector<std::pair<std::wstring, std::wstring>> add;
    std::vector<std::wstring> remove;
    std::vector<std::string> appeared;
    std::vector<std::string> gone;
  };
  const std::vector<Step> steps = {
      {"one plugged in", {{L"\\Device\\TarvelUnit1", L"COM21"}}, {}, {"COM21"}, {}},
      {"a second beside it", {{L"\\Device\\TarvelUnit2", L"COM22"}}, {}, {"COM22"}, {}},
      {"the first pulled out", {}, {L"\\Device\\TarvelUnit1"}, {}, {"COM21"}},
      {"the first back, the second out",
       {{L"\\Device\\TarvelUnit1", L"COM21"}},
       {L"\\Device\\TarvelUnit2"},
       {"COM21"},
       {"COM22"}},
      {"the last pulled out", {}, {L"\\Device\\TarvelUnit1"}, {}, {"COM21"}},
  };
  for (const Step& step : steps) {
    for (const auto& [name, port] : step.add) {
      ASSERT_TRUE(values.Add(name, port)) << step.what;
    }
    for (const std::wstring& name : step.remove) {
      ASSERT_TRUE(values.Remove(name)) << step.what;
    }
    const PortListChange change = watch.Next(milliseconds(20));
    EXPECT_EQ(Names(change.appeared), step.appeared) << step.what;
    EXPECT_EQ(Names(change.gone), step.gone) << step.what;
    EXPECT_TRUE(watch.Next(milliseconds(20)).empty()) << step.what << ": nothing more";
  }
}

}  // namespace
}  // namespace tarvel::testing
