// Port discovery on Linux: device paths instead of numbered COM ports.
#include <filesystem>
#include <set>
#include <string_view>
#include <system_error>

#include "link/port_discovery.h"

namespace tarvel {
namespace {

namespace fs = std::filesystem;

bool IsCandidateTty(std::string_view name) {
  return name.starts_with("ttyUSB") || name.starts_with("ttyACM") || name.starts_with("ttyS");
}

// Every ttySn exists whether or not a UART stands behind it; the legacy ones that the 8250 driver
// merely reserves sit on the platform bus. Ports with a device on another bus are real.
bool HasRealDevice(const fs::path& sys_tty) {
  std::error_code error;
  const fs::path device = sys_tty / "device";
  if (!fs::exists(device / "driver", error)) {
    return false;
  }
  const fs::path subsystem = fs::read_symlink(device / "subsystem", error);
  return error || subsystem.filename() != "platform";
}

std::string DriverName(const fs::path& sys_tty) {
  std::error_code error;
  const fs::path driver = fs::read_symlink(sys_tty / "device" / "driver", error);
  return error ? std::string() : driver.filename().string();
}

}  // namespace

int ListComPorts(int* /*ports*/) {
  return -1;
}

std::vector<SerialDeviceInfo> ListSerialDevices() {
  std::vector<SerialDeviceInfo> devices;
  std::set<std::string> reached;  // device paths that a by-id link already names
  std::error_code error;

  std::set<fs::path> links;
  for (const auto& entry : fs::directory_iterator("/dev/serial/by-id", error)) {
    links.insert(entry.path());
  }
  for (const fs::path& link : links) {
    const fs::path target = fs::canonical(link, error);
    if (error) {
      continue;
    }
    reached.insert(target.string());
    devices.push_back({link.string(), target.string()});
  }

  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator("/sys/class/tty", error)) {
    const std::string name = entry.path().filename().string();
    if (IsCandidateTty(name) && HasRealDevice(entry.path())) {
      names.insert(name);
    }
  }
  for (const std::string& name : names) {
    const std::string path = "/dev/" + name;
    if (reached.count(path) == 0 && fs::exists(path, error)) {
      devices.push_back({path, DriverName(fs::path("/sys/class/tty") / name)});
    }
  }
  return devices;
}

}  // namespace tarvel
