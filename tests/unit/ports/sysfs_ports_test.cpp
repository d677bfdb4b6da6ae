// The Linux port list on a fake sysfs and /dev: which ttys count, by-id links, USB identity.
#include "ports/sysfs_ports.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ports/port_watch.h"
#include "scratch_folder.h"

namespace tarvel {
namespace {

namespace fs = std::filesystem;

class SysfsPortsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = scratch_.path();
    ASSERT_FALSE(root_.empty());
    roots_ = {root_ / "sys", root_ / "dev"};
    fs::create_directories(roots_.dev);
    fs::create_directories(roots_.sys / "class" / "tty");
  }

  static void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }

  // A tty whose device sits at device_dir below /sys/devices, bound to driver on bus.
  void AddTty(const std::string& name, const std::string& device_dir, const std::string& bus,
              const std::string& driver) {
    const fs::path device = roots_.sys / "devices" / device_dir;
    const fs::path driver_dir = roots_.sys / "bus" / bus / "drivers" / driver;
    fs::create_directories(device);
    fs::create_directories(driver_dir);
    fs::create_symlink(driver_dir, device / "driver");
    fs::create_symlink(roots_.sys / "bus" / bus, device / "subsystem");
    fs::create_directories(roots_.sys / "class" / "tty" / name);
    fs::create_symlink(device, roots_.sys / "class" / "tty" / name / "device");
  }

  void AddUsbDevice(const std::string& dir, const std::string& vendor, const std::string& product,
                    const std::string& serial) {
    const fs::path device = roots_.sys / "devices" / dir;
    Write(device / "idVendor", vendor + "\n");
    Write(device / "idProduct", product + "\n");
    Write(device / "serial", serial + "\n");
    Write(device / "manufacturer", "Maker\n");
    Write(device / "product", "Board\n");
  }

  void AddNode(const std::string& name) { Write(roots_.dev / name, ""); }

  std::string Dev(const std::string& name) const { return (roots_.dev / name).string(); }

  testing::ScratchFolder scratch_{"sysfs"};
  fs::path root_;
  SysfsRoots roots_;
};

TEST_F(SysfsPortsTest, ListsLinkedPortsFirstThenRealTtysWithTheirIdentity) {
  const std::string usb = "pci0000:00/usb1/1-1";
  AddUsbDevice(usb, "0403", "6001", "A5XK3RJT");
  AddTty("ttyUSB0", usb + "/1-1:1.0/ttyUSB0", "usb-serial", "ftdi_sio");
  AddNode("ttyUSB0");

  const std::string acm = "pci0000:00/usb1/1-2";
  AddUsbDevice(acm, "2e8a", "000a", "E6614C311B");
  AddTty("ttyACM0", acm + "/1-2:1.0", "usb", "cdc_acm");
  AddNode("ttyACM0");
  const std::string by_id = "usb-Maker_Board_E6614C311B-if00";
  fs::create_directories(roots_.dev / "serial" / "by-id");
  fs::create_symlink("../../ttyACM0", roots_.dev / "serial" / "by-id" / by_id);
  // A link whose device is gone is left out.
  fs::create_symlink("../../ttyACM9", roots_.dev / "serial" / "by-id" / "usb-Gone-if00");

  AddTty("ttyS0", "platform/serial8250/tty/ttyS0", "platform", "serial8250");  // reserved only
  AddNode("ttyS0");
  AddTty("ttyS4", "pnp0/00:05", "pnp", "serial");  // a real UART: no USB identity
  AddNode("ttyS4");
  AddTty("ttyUSB1", usb + "/1-1:1.1/ttyUSB1", "usb-serial", "ftdi_sio");  // no node in /dev
  AddTty("tty1", "virtual/tty/tty1", "virtual", "vt");                    // not a serial port
  AddNode("tty1");
  fs::create_directories(roots_.sys / "class" / "tty" / "ttyS1");  // no device at all
  AddNode("ttyS1");

  const std::vector<SerialPortInfo> expected{
      {(roots_.dev / "serial" / "by-id" / by_id).string(),
       Dev("ttyACM0"),
       std::nullopt,
       {by_id, "2e8a", "000a", "E6614C311B", "Maker", "Board", "", "cdc_acm"}},
      {Dev("ttyS4"), "serial", std::nullopt, {"", "", "", "", "", "", "", "serial"}},
      {Dev("ttyUSB0"),
       "ftdi_sio",
       std::nullopt,
       {"", "0403", "6001", "A5XK3RJT", "Maker", "Board", "", "ftdi_sio"}},
  };
  EXPECT_EQ(ListSysfsPorts(roots_), expected);
}

TEST_F(SysfsPortsTest, MissingTreesGiveNoPort) {
  EXPECT_TRUE(ListSysfsPorts(roots_).empty());
  EXPECT_TRUE(ListSysfsPorts({root_ / "none", root_ / "none"}).empty());
}

// Hotplug as the station sees it: the watch reads the fake tree again after each change, and
// an adapter that comes back under a new USB device number is a new appearance.
class SysfsHotplugTest : public SysfsPortsTest {
 protected:
  // An FTDI adapter on USB port `port` (device number `devnum`), with its tty, node and by-id link.
  void Plug(int port, const std::string& tty, const std::string& serial) {
    const std::string usb = "pci0000:00/usb1/1-" + std::to_string(port);
    AddUsbDevice(usb, "0403", "6001", serial);
    AddTty(tty, usb + "/1-" + std::to_string(port) + ":1.0/" + tty, "usb-serial", "ftdi_sio");
    AddNode(tty);
    fs::create_directories(roots_.dev / "serial" / "by-id");
    fs::create_symlink("../../" + tty, roots_.dev / "serial" / "by-id" / ByIdName(serial));
  }
  void Unplug(int port, const std::string& tty, const std::string& serial) {
    fs::remove(roots_.dev / "serial" / "by-id" / ByIdName(serial));
    fs::remove(roots_.dev / tty);
    fs::remove_all(roots_.sys / "class" / "tty" / tty);
    fs::remove_all(roots_.sys / "devices" / ("pci0000:00/usb1/1-" + std::to_string(port)));
  }
  static std::string ByIdName(const std::string& serial) {
    return "usb-FTDI_FT232R_" + serial + "-if00-port0";
  }
  static std::vector<std::string> Serials(const std::vector<SerialPortInfo>& ports) {
    std::vector<std::string> serials;
    for (const SerialPortInfo& port : ports) {
      serials.push_back(port.identity.serial_number);
    }
    return serials;
  }
};

TEST_F(SysfsHotplugTest, AdaptersThatComeAndGoAreSeenOnceEach) {
  Plug(1, "ttyUSB0", "FT0001");
  PortWatch watch([this] { return ListSysfsPorts(roots_); }, std::chrono::milliseconds(1));
  using Names = std::vector<std::string>;
  PortListChange change = watch.Next(std::chrono::milliseconds(1));
  EXPECT_EQ(Serials(change.appeared), Names{"FT0001"}) << "present at the start";
  ASSERT_EQ(change.appeared.size(), 1u);
  EXPECT_EQ(change.appeared[0].name, Dev("serial/by-id/" + ByIdName("FT0001")));
  EXPECT_TRUE(watch.Next(std::chrono::milliseconds(1)).empty()) << "nothing changed";

  Plug(2, "ttyUSB1", "FT0002");
  Plug(3, "ttyUSB2", "FT0003");
  change = watch.Next(std::chrono::milliseconds(1));
  EXPECT_EQ(Serials(change.appeared), (Names{"FT0002", "FT0003"}));
  EXPECT_TRUE(change.gone.empty());

  Unplug(2, "ttyUSB1", "FT0002");
  change = watch.Next(std::chrono::milliseconds(1));
  EXPECT_EQ(Serials(change.gone), Names{"FT0002"});
  EXPECT_TRUE(change.appeared.empty());

  // Back on another USB port, where the kernel gives it the next free tty.
  Plug(4, "ttyUSB1", "FT0002");
  change = watch.Next(std::chrono::milliseconds(1));
  EXPECT_EQ(Serials(change.appeared), Names{"FT0002"});
  EXPECT_EQ(Serials(watch.ports()), (Names{"FT0001", "FT0002", "FT0003"}));

  // Another adapter on the tty name a gone one had: one gone, one appeared.
  Unplug(3, "ttyUSB2", "FT0003");
  Plug(5, "ttyUSB2", "FT0009");
  change = watch.Next(std::chrono::milliseconds(1));
  EXPECT_EQ(Serials(change.gone), Names{"FT0003"});
  EXPECT_EQ(Serials(change.appeared), Names{"FT0009"});
}

}  // namespace
}  // namespace tarvel
