/*
 * Pins down which texts the simulator's parsers take for hex bytes, integers, counter values and
 * words, and which malformed or out-of-range ones they must refuse by returning no value.
 */
#include "sim/model/text_fields.h"

#include <gtest/gtest.h>

#include "link/wire_trace.h"

namespace tarvel::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(TextFieldsTest, HexBytesAllowSpacesAndEitherCase) {
  EXPECT_EQ(HexBytes(Bytes{0x00, 0x0F, 0xA5, 0xFF}, ""), "000FA5FF");
  EXPECT_EQ(ParseHexBytes("0f 03 0302 fF"), (Bytes{0x0F, 0x03, 0x03, 0x02, 0xFF}));
  // An empty text is zero bytes, not a failure. Digits have to come in whole pairs, so "0F0" is
  // refused.
  EXPECT_EQ(ParseHexBytes(""), Bytes{});
  for (const char* bad : {"0", "0F0", "0G", "0x12", "12-34"}) {
    EXPECT_FALSE(ParseHexBytes(bad).has_value()) << bad;
  }
}

TEST(TextFieldsTest, IntegersAreDecimalOrHexWithASign) {
  const std::pair<const char*, std::int64_t> good[] = {
      {"0", 0},
      {"258", 258},
      {"-1", -1},
      {"-2147483648", -2147483648LL},
      {"0x7FFFFFFF", 0x7FFFFFFF},
      {"0xffffffff", 0xFFFFFFFFLL},
      {"+5", 5},
      {"-0x10", -16},
  };
  for (const auto& [text, value] : good) {
    EXPECT_EQ(ParseInteger(text), value) << text;
  }
  for (const char* bad : {"", "-", "0x", "12a", "1.5", "--1", "99999999999999999999", " 1"}) {
    EXPECT_FALSE(ParseInteger(bad).has_value()) << bad;
  }
}

TEST(TextFieldsTest, CountersAreFourBytesInEitherNotation) {
  // Signed and unsigned spellings of the same four bytes are both taken, so 4294967295 becomes -1.
  // The range runs from -2147483648 to 4294967295, and one step past either end is refused.
  const std::pair<const char*, std::int32_t> counters[] = {
      {"-1", -1},
      {"0xFFFFFFFF", -1},
      {"4294967295", -1},
      {"-2147483648", INT32_MIN},
      {"0x7FFFFFFF", INT32_MAX},
  };
  for (const auto& [text, value] : counters) {
    EXPECT_EQ(ParseCounterValue(text), value) << text;
  }
  for (const char* bad : {"0x100000000", "-2147483649", "x"}) {
    EXPECT_FALSE(ParseCounterValue(bad).has_value()) << bad;
  }
}

TEST(TextFieldsTest, WordsSplitAtSpacesAndTabs) {
  EXPECT_EQ(SplitWords("  fault\tset  silent "),
            (std::vector<std::string_view>{"fault", "set", "silent"}));
  EXPECT_TRUE(SplitWords(" \t ").empty());
}

}  // namespace
}  // namespace tarvel::sim
