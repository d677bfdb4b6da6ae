#include "ports/sysfs_ports.h"

#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <system_error>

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

std::string LinkName(const fs::path& link) {
  std::error_code error;
  const fs::path target = fs::read_symlink(link, error);
  return error ? std::string() : target.filename().string();
}

// The first line of a sysfs attribute; empty when there is none.
std::string Attribute(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

PortIdentity IdentityOf(const fs::path& sys_root, const fs::path& sys_tty) {
  PortIdentity identity;
  identity.driver = LinkName(sys_tty / "device" / "driver");
  std::error_code error;
  const fs::path root = fs::canonical(sys_root, error);
  fs::path at = fs::canonical(sys_tty / "device", error);
  if (error) {
    return identity;
  }
  // A USB serial tty hangs below an interface of its USB device; a UART has no USB device above.
  for (; at != root && at != at.parent_path(); at = at.parent_path()) {
    if (fs::exists(at / "idVendor", error)) {
      identity.vendor_id = Attribute(at / "idVendor");
      identity.product_id = Attribute(at / "idProduct");
      identity.serial_number = Attribute(at / "serial");
      identity.manufacturer = Attribute(at / "manufacturer");
      identity.product = Attribute(at / "product");
      break;
    }
  }
  return identity;
}

}  // namespace

std::vector<SerialPortInfo> ListSysfsPorts(const SysfsRoots& roots) {
  std::vector<SerialPortInfo> ports;
  std::set<fs::path> reached;  // devices that a by-id link already names
  std::error_code error;
  const fs::path class_tty = roots.sys / "class" / "tty";

  std::set<fs::path> links;
  for (const auto& entry : fs::directory_iterator(roots.dev / "serial" / "by-id", error)) {
    links.insert(entry.path());
  }
  for (const fs::path& link : links) {
    const fs::path target = fs::canonical(link, error);
    if (error) {
      continue;
    }
    reached.insert(target);
    SerialPortInfo port{link.string(), target.string(), std::nullopt,
                        IdentityOf(roots.sys, class_tty / target.filename())};
    port.identity.by_id = link.filename().string();
    ports.push_back(std::move(port));
  }

  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(class_tty, error)) {
    const std::string name = entry.path().filename().string();
    if (IsCandidateTty(name) && HasRealDevice(entry.path())) {
      names.insert(name);
    }
  }
  for (const std::string& name : names) {
    const fs::path path = roots.dev / name;
    if (!fs::exists(path, error) || reached.count(fs::canonical(path, error)) != 0) {
      continue;
    }
    PortIdentity identity = IdentityOf(roots.sys, class_tty / name);
    ports.push_back({path.string(), identity.driver, std::nullopt, std::move(identity)});
  }
  return ports;
}

}  // namespace tarvel
