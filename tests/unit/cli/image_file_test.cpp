/*
 * Checks how a firmware image is loaded: the bytes must arrive unchanged, and whatever cannot be
 * an image must be refused with an exact, readable reason. The fixture writes small files into a
 * scratch folder, and the tests pass their paths to ReadImageFile or an open stream to ReadImage.
 */
#include "cli/image_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "device/firmware_update.h"
#include "scratch_folder.h"

namespace tarvel::cli {
namespace {

class ImageFileTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running without a folder to write in.
  void SetUp() override { ASSERT_FALSE(folder_.path().empty()); }

  std::string Write(const std::string& name, const std::string& bytes) {
    const std::filesystem::path path = folder_ / name;
    testing::WriteText(path, bytes);
    return path.string();
  }

  testing::ScratchFolder folder_{"image-test"};
};

TEST_F(ImageFileTest, ReadsTheBytesOfAFile) {
  // The length is given because the first byte is zero, where a C string would end. The line
  // ending and 0x1A are bytes that a text mode read on Windows would change or stop at.
  const std::string bytes("\x00\x01\xFF\r\n\x1A tail", 10);
  const auto read = ReadImageFile(Write("image.bin", bytes));
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(std::string(read->begin(), read->end()), bytes);
}

// The path is handed to ReadImageFile as it stands, and error is the whole message expected; name
// only labels a failure.
struct RefusalCase {
  const char* name;
  std::string path;  // relative to the test folder unless empty
  std::string error;
};

TEST_F(ImageFileTest, RefusesWhatIsNoImageWithAReason) {
  // Only this file is created; missing.bin must stay absent for its case.
  Write("empty.bin", "");
  const std::string folder = folder_.path().string();
  for (const RefusalCase& c :
       {RefusalCase{"empty name", "",
                    "--image needs a file name (leave --image out for the carried image)"},
        RefusalCase{"folder", folder, "image file " + folder + " is a folder, not a file"},
        RefusalCase{"missing", folder + "/missing.bin",
                    "cannot read image file " + folder + "/missing.bin: No such file or directory"},
        RefusalCase{"empty file", folder + "/empty.bin",
                    "image file " + folder +
                        "/empty.bin is empty (a firmware image holds 1 byte to 16 MiB)"}}) {
    const auto read = ReadImageFile(c.path);
    ASSERT_FALSE(read) << c.name;
    EXPECT_EQ(read.error(), c.error) << c.name;
  }
}

// Tries both sides of the limit: exactly kMaxImageBytes is accepted, one byte more is refused.
TEST_F(ImageFileTest, ImageOverTheLimitIsRefusedAndOneAtItIsTaken) {
  const std::string at_limit = Write("limit.bin", std::string(kMaxImageBytes, 'x'));
  const auto taken = ReadImageFile(at_limit);
  ASSERT_TRUE(taken) << taken.error();
  EXPECT_EQ(taken->size(), static_cast<std::size_t>(kMaxImageBytes));
  const std::string over = Write("over.bin", std::string(kMaxImageBytes + 1, 'x'));
  EXPECT_EQ(
      ReadImageFile(over).error(),
      "image file " + over + " is larger than 16 MiB (a firmware image holds 1 byte to 16 MiB)");
}

#ifndef _WIN32
// The C library on Windows returns nothing without an error from a write-only stream.
TEST_F(ImageFileTest, AReadErrorOfTheStreamIsReported) {
  // A stream open for writing only fails every read.
  std::FILE* file = std::fopen(Write("w.bin", "abc").c_str(), "ab");
  ASSERT_NE(file, nullptr);
  const auto read = ReadImage(file, "w.bin");
  // ReadImage leaves the stream open, so the test closes it, and does so before the assertion that
  // could leave early.
  std::fclose(file);
  ASSERT_FALSE(read);
  // Only the start is compared, since the rest depends on the system's error text.
  EXPECT_TRUE(read.error().starts_with("cannot read image file w.bin: ")) << read.error();
}
#endif

}  // namespace
}  // namespace tarvel::cli
