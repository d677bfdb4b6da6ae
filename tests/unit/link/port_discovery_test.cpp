/*
 * Checks how a COM port number is read from a wide-character text and how a list of such texts
 * fills a caller's array. A text must contain upper-case "COM" to count at all; its number is then
 * read from the fourth character on. CollectComPortNumbers returns how many numbers it stored, or
 * -1 without an array.
 */
#include "link/port_discovery.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace tarvel {
namespace {

struct TextCase {
  std::string name;
  std::wstring data;
  std::optional<int> number;
};

class ComPortNumberTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(ComPortNumberTest, FollowsTheComAndNumberRules) {
  EXPECT_EQ(ComPortNumberFromText(GetParam().data), GetParam().number);
}

// In XCOM5 "COM" is found, but reading starts at "M5", which has no leading digit, so the result
// is 0 and not nullopt.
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

TEST(CollectComPortNumbers, KeepsOrderDuplicatesAndZeros) {
  const std::vector<std::wstring> texts{L"COM10", L"CNCA0", L"COM3", L"XCOM5", L"COM3"};
  std::array<int, kMaxComPorts> ports{};
  // CNCA0 takes no slot while XCOM5 takes one with 0, so five texts give four numbers.
  ASSERT_EQ(CollectComPortNumbers(texts, ports.data()), 4);
  EXPECT_EQ((std::vector<int>(ports.begin(), ports.begin() + 4)), (std::vector<int>{10, 3, 0, 3}));
}

TEST(CollectComPortNumbers, StoresAtMostTheArraySize) {
  std::vector<std::wstring> texts;
  for (int n = 1; n <= kMaxComPorts + 10; ++n) {
    texts.push_back(L"COM" + std::to_wstring(n));
  }
  // One guard slot past the caller's 256: it must stay untouched.
  std::array<int, kMaxComPorts + 1> ports{};
  ports[kMaxComPorts] = -7;
  EXPECT_EQ(CollectComPortNumbers(texts, ports.data()), kMaxComPorts);
  EXPECT_EQ(ports[kMaxComPorts - 1], kMaxComPorts);
  EXPECT_EQ(ports[kMaxComPorts], -7);
}

TEST(CollectComPortNumbers, NoValuesAndNoArray) {
  std::array<int, kMaxComPorts> ports{};
  EXPECT_EQ(CollectComPortNumbers({}, ports.data()), 0);
  // A null array is reported even when there is nothing to store, which sets -1 apart from the 0
  // for an empty list.
  EXPECT_EQ(CollectComPortNumbers({}, nullptr), -1);
  EXPECT_EQ(ListComPorts(nullptr), -1);
}

}  // namespace
}  // namespace tarvel
