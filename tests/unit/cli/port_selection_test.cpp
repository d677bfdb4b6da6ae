/*
 * Checks how port specs given by a user become device names, and how the port list is reported.
 * Both parts work on the same fixed list, kPorts, so no real port is needed. The selection cases
 * are a table run through one parameterised test; the report is compared as text and as JSON.
 */
#include "cli/port_selection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/report.h"

namespace tarvel::cli {
namespace {

// Builds a port as an FTDI adapter would appear. The by_id name is made from
// identity.serial_number because the serial parameter has already been moved from. Vendor and
// product ids can differ, but the descriptive fields are the same for every port made here.
SerialPortInfo UsbPort(std::string name, std::string vendor, std::string product,
                       std::string serial) {
  SerialPortInfo port;
  port.name = std::move(name);
  port.identity.vendor_id = std::move(vendor);
  port.identity.product_id = std::move(product);
  port.identity.serial_number = std::move(serial);
  port.identity.by_id = "usb-FTDI_FT232R_USB_UART_" + port.identity.serial_number + "-if00-port0";
  port.identity.manufacturer = "FTDI";
  port.identity.product = "FT232R USB UART";
  port.identity.driver = "ftdi_sio";
  return port;
}

// The first two ports share vendor and product, so usb:0403:6001 is ambiguous and only the serial
// number or by_id tells them apart. The last has no USB identity at all. The order matters, as
// several matches are expected in list order.
const std::vector<SerialPortInfo> kPorts{
    UsbPort("/dev/ttyUSB0", "0403", "6001", "A5XK3RJT"),
    UsbPort("/dev/ttyUSB1", "0403", "6001", "B7QQ01ZZ"),
    UsbPort("/dev/ttyACM0", "2341", "0043", "95739323"),
    SerialPortInfo{"/dev/ttyS0", "serial8250", std::nullopt, {}},
};

// One row of the table: the specs, whether a spec may take several ports, and either the names
// expected or a part of the error.
struct SelectionCase {
  std::string name;
  std::vector<std::string> specs;
  bool every_match;
  std::vector<std::string> expected;  // empty: refused
  std::string error;                  // a part of the refusal
};

class PortSelectionTest : public ::testing::TestWithParam<SelectionCase> {};

// An empty expected list means that the whole selection must fail, so a case cannot ask for a
// success with no ports.
TEST_P(PortSelectionTest, ResolvesSpecsAgainstTheList) {
  const SelectionCase& c = GetParam();
  const Outcome<std::vector<std::string>, std::string> selected =
      SelectPorts(c.specs, kPorts, c.every_match);
  if (c.expected.empty()) {
    ASSERT_FALSE(selected);
    EXPECT_NE(selected.error().find(c.error), std::string::npos) << selected.error();
  } else {
    ASSERT_TRUE(selected) << selected.error();
    EXPECT_EQ(*selected, c.expected);
  }
}

// Paths pass through even when the list lacks them, as /dev/ttyUSB9 does. In EachPortOnce the path
// puts /dev/ttyUSB1 first; the usb spec then matches both adapters but adds only /dev/ttyUSB0. The
// lambda turns each case's name into the test's name, so names must be unique and made of letters
// and digits.
INSTANTIATE_TEST_SUITE_P(
    Specs, PortSelectionTest,
    ::testing::Values(
        SelectionCase{
            "PathsAsGiven", {"/dev/ttyUSB9", "COM12"}, false, {"/dev/ttyUSB9", "COM12"}, ""},
        SelectionCase{"SerialNumber", {"serial:B7QQ01ZZ"}, false, {"/dev/ttyUSB1"}, ""},
        SelectionCase{"VendorAndProduct", {"usb:2341:0043"}, false, {"/dev/ttyACM0"}, ""},
        SelectionCase{"HexPrefixAndCase", {"usb:0x2341:0X0043"}, false, {"/dev/ttyACM0"}, ""},
        SelectionCase{"ByIdPart", {"id:a5xk3"}, false, {"/dev/ttyUSB0"}, ""},
        SelectionCase{
            "EveryMatchInListOrder", {"usb:0403"}, true, {"/dev/ttyUSB0", "/dev/ttyUSB1"}, ""},
        SelectionCase{"EachPortOnce",
                      {"/dev/ttyUSB1", "usb:0403:6001"},
                      true,
                      {"/dev/ttyUSB1", "/dev/ttyUSB0"},
                      ""},
        SelectionCase{
            "AmbiguousListsTheCandidates",
            {"usb:0403:6001"},
            false,
            {},
            "'usb:0403:6001' matches 2 ports; name one, or give --every-match to use them "
            "all:\n  /dev/ttyUSB0 (0403:6001 serial A5XK3RJT, FTDI FT232R USB UART, "
            "ftdi_sio)\n  /dev/ttyUSB1 (0403:6001 serial B7QQ01ZZ"},
        SelectionCase{
            "NoMatch", {"serial:NOPE"}, false, {}, "no serial port matches 'serial:NOPE'"},
        // A port without USB identity never matches an empty id.
        SelectionCase{"EmptyFilterMatchesNothing", {"serial:"}, true, {}, "no serial port matches"},
        SelectionCase{"OtherProductOfTheVendor", {"usb:0403:6015"}, true, {}, "no serial port"}),
    [](const auto& test) { return test.param.name; });

TEST(PortsReportTest, ShowsWhatTheSystemKnowsOfEachPort) {
  const std::string text = PortsReport(kPorts, false);
  // Takes the first line with its line break, so extra text at its end would be noticed.
  EXPECT_EQ(text.substr(0, text.find('\n') + 1),
            "/dev/ttyUSB0                 [0403:6001 serial A5XK3RJT, FTDI FT232R USB UART, "
            "ftdi_sio]\n");
  // A port without USB identity shows its description without brackets, padded to the same column
  // as the longer name above.
  EXPECT_NE(text.find("/dev/ttyS0                   serial8250\n"), std::string::npos);
  // The JSON form keeps fields that are empty, such as description and friendly_name, as empty
  // strings.
  const std::string json = PortsReport({kPorts[0]}, true);
  EXPECT_EQ(
      json,
      "{\"ports\": [{\"name\": \"/dev/ttyUSB0\", \"description\": \"\", \"by_id\": "
      "\"usb-FTDI_FT232R_USB_UART_A5XK3RJT-if00-port0\", \"vendor_id\": \"0403\", "
      "\"product_id\": \"6001\", \"serial_number\": \"A5XK3RJT\", \"manufacturer\": \"FTDI\", "
      "\"product\": \"FT232R USB UART\", \"friendly_name\": \"\", \"driver\": \"ftdi_sio\"}]}\n");
}

}  // namespace
}  // namespace tarvel::cli
