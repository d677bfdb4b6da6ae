#include "device/crc16.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace tarvel {
namespace {

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(Crc16, MatchesCatalogueCheckValue) {
  // The CRC catalogue's check value for CRC-16/MODBUS over "123456789".
  EXPECT_EQ(Crc16(Bytes("123456789")), 0x4B37);
}

TEST(Crc16, EmptyInputIsTheInitialValue) {
  EXPECT_EQ(Crc16({}), 0xFFFF);
}

TEST(Crc16, MatchesReferenceValuesForBinaryData) {
  // Values from python3-crcmod's predefined "modbus" function.
  const std::vector<std::uint8_t> zeros(512, 0x00);
  const std::vector<std::uint8_t> ones(3, 0xFF);
  EXPECT_EQ(Crc16(zeros), 0xBB41);
  EXPECT_EQ(Crc16(ones), 0x4040);
}

}  // namespace
}  // namespace tarvel
