/*
 * Compares the image built into the program with the firmware file on disk.
 */
#include "device/firmware_image.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace tarvel {
namespace {

TEST(FirmwareImage, HoldsTheFirmwareFileByteForByte) {
  std::ifstream file(TARVEL_FIRMWARE_FILE, std::ios::binary);
  // Fatal, because a file that did not open would read as an empty image.
  ASSERT_TRUE(file) << "cannot open " << TARVEL_FIRMWARE_FILE;
  const std::vector<std::uint8_t> expected{std::istreambuf_iterator<char>(file),
                                           std::istreambuf_iterator<char>()};
  // The size is checked first, so a wrong length gives a short message.
  const auto image = FirmwareImage();
  ASSERT_EQ(image.size(), kFirmwareImageBytes);
  EXPECT_EQ(std::vector<std::uint8_t>(image.begin(), image.end()), expected);
}

}  // namespace
}  // namespace tarvel
