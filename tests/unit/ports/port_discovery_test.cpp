// The Windows port list from what the registry and SetupAPI report, and the window's view of it.
#include "ports/port_discovery.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ports/serialcomm_ports.h"

namespace tarvel {
namespace {

// An absent number and 0 mean different things: without one the text is no COM port at all, while
// 0 is a COM port whose number could not be read.
struct TextCase {
  std::string name;
  std::wstring data;
  std::optional<int> number;
};

class ComPortNumberTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(ComPortNumberTest, FollowsTheComAndNumberRules) {
  // "COM" has to occur somewhere in capitals, or there is no number. Then three characters are
  // dropped from the start, white space is skipped, and digits are read up to the first other
  // character. "XCOM5" leaves "M5" and gives 0; "COM12A3" gives 12. Too many digits stop at the
  // largest 32-bit signed value instead of wrapping round.
  EXPECT_EQ(ComPortNumberFromText(GetParam().data), GetParam().number);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ComPortNumberTest,
    ::testing::Values(
        TextCase{"Com3", L"COM3", 3}, TextCase{"Com10", L"COM10", 10},
        TextCase{"Com256", L"COM256", 256},
        // The first three characters are skipped wherever "COM" stands.
        TextCase{"XCom5GivesZero", L"XCOM5", 0}, TextCase{"ComLater", L"ABCCOM7", 0},
        TextCase{"NoCom", L"CNCA0", std::nullopt}, TextCase{"LowerCaseCom", L"com4", std::nullopt},
        TextCase{"Empty", L"", std::nullopt}, TextCase{"OnlyCom", L"COM", 0},
        TextCase{"LeadingZeros", L"COM007", 7}, TextCase{"LeadingWhiteSpace", L"COM \t12", 12},
        TextCase{"StopsAtNonDigit", L"COM12A3", 12}, TextCase{"NoDigitFirst", L"COMx12", 0},
        TextCase{"SignIsNoDigit", L"COM-3", 0},
        TextCase{"HugeSaturates", L"COM99999999999999999999", 2147483647}),
    [](const auto& test) { return test.param.name; });

TEST(SerialCommPorts, NamesEveryComValueInRegistryOrderKeepingDuplicatesAndZeros) {
  // The values are neither sorted nor numbered alike, so that the result shows whether the
  // registry's order is kept.
  const WindowsPortFacts facts{std::vector<SerialCommValue>{{"\\Device\\A", L"COM10"},
                                                            {"\\Device\\Null", L"CNCA0"},
                                                            {"\\Device\\B", L"COM3"},
                                                            {"\\Device\\C", L"XCOM5"},
                                                            {"\\Device\\D", L"COM3"}},
                               {}};
  const std::vector<SerialPortInfo> ports = SerialCommPorts(facts);
  // The name is put together from the number, not copied from the data, which is why "XCOM5" is
  // listed as COM0. "CNCA0" has no number and drops out, while the second COM3 stays.
  const std::vector<SerialPortInfo> expected{{"COM10", "\\Device\\A", 10, {}},
                                             {"COM3", "\\Device\\B", 3, {}},
                                             {"COM0", "\\Device\\C", 0, {}},
                                             {"COM3", "\\Device\\D", 3, {}}};
  EXPECT_EQ(ports, expected);
  EXPECT_EQ(ComPortNumbers(ports), (std::vector<int>{10, 3, 0, 3}));
}

TEST(SerialCommPorts, NoKeyOrNoValuesGiveNoPort) {
  // A missing registry key and a key without values are separate states of the facts, yet both
  // give an empty list.
  EXPECT_TRUE(SerialCommPorts(WindowsPortFacts{std::nullopt, {}}).empty());
  EXPECT_TRUE(SerialCommPorts(WindowsPortFacts{std::vector<SerialCommValue>{}, {}}).empty());
}

TEST(SerialCommPorts, TakesTheIdentityOfTheDeviceWithThatPortName) {
  // The devices stand in the opposite order to the registry values. Pairing them by position would
  // give COM7 the identity of COM1, so the port name has to be the link.
  const WindowsPortFacts facts{
      std::vector<SerialCommValue>{{"\\Device\\VCP0", L"COM7"}, {"\\Device\\Serial0", L"COM1"}},
      {{"COM1", "ACPI\\PNP0501\\0", "Communications Port (COM1)", "(Standard port types)",
        "Serial"},
       {"COM7", "FTDIBUS\\VID_0403+PID_6001+A5XK3RJTA\\0000", "USB Serial Port (COM7)", "FTDI",
        "FTDIBUS"}}};
  const std::vector<SerialPortInfo> ports = SerialCommPorts(facts);
  ASSERT_EQ(ports.size(), 2U);
  const PortIdentity adapter{
      "", "0403", "6001", "A5XK3RJTA", "FTDI", "", "USB Serial Port (COM7)", "FTDIBUS"};
  EXPECT_EQ(ports[0].identity, adapter);
  // The instance id of this port holds no USB ids, so those fields stay empty, while maker,
  // description and driver still come from the device entry.
  const PortIdentity uart{
      "", "", "", "", "(Standard port types)", "", "Communications Port (COM1)", "Serial"};
  EXPECT_EQ(ports[1].identity, uart);
}

struct InstanceCase {
  std::string name;
  std::string instance_id;
  std::string vendor_id;
  std::string product_id;
  std::string serial_number;
};

class InstanceIdTest : public ::testing::TestWithParam<InstanceCase> {};

TEST_P(InstanceIdTest, GivesTheUsbIdsAndSerialNumber) {
  // The ids are returned in lower case. A last part with "&" in it is not taken as a serial
  // number; in the form joined by "+", the serial number is the third piece. If either id is cut
  // short or not hexadecimal, nothing is kept: "VID_04G3" also costs the valid product id 6001 and
  // the serial number.
  const PortIdentity identity = IdentityFromInstanceId(GetParam().instance_id);
  EXPECT_EQ(identity.vendor_id, GetParam().vendor_id);
  EXPECT_EQ(identity.product_id, GetParam().product_id);
  EXPECT_EQ(identity.serial_number, GetParam().serial_number);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InstanceIdTest,
    ::testing::Values(
        InstanceCase{"UsbWithSerial", "USB\\VID_0403&PID_6001\\A5XK3RJT", "0403", "6001",
                     "A5XK3RJT"},
        InstanceCase{"HexInLowerCase", "USB\\VID_10C4&PID_EA60\\0001", "10c4", "ea60", "0001"},
        // Without a serial number of its own the device gets a made-up instance part.
        InstanceCase{"MadeUpInstance", "USB\\VID_2341&PID_0043\\5&1A2B3C4D&0&2", "2341", "0043",
                     ""},
        InstanceCase{"CompositeInterface", "USB\\VID_2E8A&PID_000A&MI_00\\6&2C4B1F1A&0&0000",
                     "2e8a", "000a", ""},
        InstanceCase{"BusDriverOfItsOwn", "FTDIBUS\\VID_0403+PID_6015+DK0AXYZ1A\\0000", "0403",
                     "6015", "DK0AXYZ1A"},
        InstanceCase{"NoUsbDevice", "ACPI\\PNP0501\\1", "", "", ""},
        InstanceCase{"ShortId", "USB\\VID_04", "", "", ""},
        InstanceCase{"NotHex", "USB\\VID_04G3&PID_6001\\X", "", "", ""}),
    [](const auto& test) { return test.param.name; });

TEST(ComPortNumbers, TheWindowShowsAtMostItsRoomAndOnlyComPorts) {
  // The first port has no COM number. It must be skipped without using up room, or the last number
  // below would be one less than the limit.
  std::vector<SerialPortInfo> ports{{"/dev/ttyUSB0", "ftdi_sio", std::nullopt, {}}};
  // Ten more ports than fit are offered; the first ones are kept and the surplus at the end is
  // dropped.
  for (int n = 1; n <= kMaxComPorts + 10; ++n) {
    ports.push_back({"COM" + std::to_string(n), "", n, {}});
  }
  const std::vector<int> numbers = ComPortNumbers(ports);
  ASSERT_EQ(numbers.size(), static_cast<std::size_t>(kMaxComPorts));
  EXPECT_EQ(numbers.front(), 1);
  EXPECT_EQ(numbers.back(), kMaxComPorts);
}

}  // namespace
}  // namespace tarvel
