// The firmware image an operator names: what sizes are taken, and how a refusal reads.
#include "cli/image_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "device/firmware_update.h"

namespace tarvel::cli {
namespace {

namespace fs = std::filesystem;

class ImageFileTest : public ::testing::Test {
 protected:
  void TearDown() override { fs::remove(path_); }

  // A file of bytes bytes, each its offset's low byte.
  std::string Write(std::size_t bytes) {
    std::ofstream out(path_, std::ios::binary);
    for (std::size_t i = 0; i < bytes; ++i) {
      out.put(static_cast<char>(i & 0xFF));
    }
    return path_.string();
  }

  // Builds of other configurations may run this test at the same time.
  fs::path path_ = fs::temp_directory_path() /
                   ("tarvel-image-" + std::to_string(std::random_device{}()) + ".bin");
};

TEST_F(ImageFileTest, TakesOneByteUpToTheLimit) {
  for (const std::size_t bytes : {std::size_t{1}, std::size_t{kMaxImageBytes}}) {
    const auto read = ReadImageFile(Write(bytes));
    ASSERT_TRUE(read.value.has_value()) << read.error;
    ASSERT_EQ(read.value->size(), bytes);
    EXPECT_EQ(read.value->back(), static_cast<std::uint8_t>((bytes - 1) & 0xFF));
  }
}

TEST_F(ImageFileTest, RefusesEmptyOversizedAndMissingFilesByName) {
  const std::string path = path_.string();
  const struct {
    std::size_t bytes;
    std::string error;
  } cases[] = {
      {0, "image file " + path + " is empty"},
      {std::size_t{kMaxImageBytes} + 1, "image file " + path + " is larger than 16 MiB"},
  };
  for (const auto& c : cases) {
    const auto read = ReadImageFile(Write(c.bytes));
    EXPECT_FALSE(read.value.has_value()) << c.bytes;
    EXPECT_EQ(read.error, c.error);
  }
  fs::remove(path_);
  EXPECT_EQ(ReadImageFile(path).error, "cannot read image file " + path);
}

}  // namespace
}  // namespace tarvel::cli
