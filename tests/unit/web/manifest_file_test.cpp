/*
 * Reads an image manifest from a file's name, size and text, and checks the summary made of it or
 * the reason given for refusing it. ReadManifestFile yields either the manifest or a sentence for
 * the operator, so callers must test the result before using one or the other.
 */
#include "web/core/manifest_file.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvel::web {
namespace {

const std::string kDigest = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
// Must stay below kDigest: it is built from it at start-up, and constants of one file are
// initialised in the order they are defined.
const std::string kManifest = R"({"image": "repeater-1.4.bin", "version": "1.4", "size": 13597,
  "sha256": ")" + kDigest + "\"}";

TEST(ManifestFile, AManifestIsTakenAndSummarised) {
  const Outcome<ImageManifest, std::string> read =
      ReadManifestFile("m.json", static_cast<std::int64_t>(kManifest.size()), kManifest);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->sha256, kDigest);
  // The summary keeps the first and last eight of the digest's 64 digits.
  EXPECT_EQ(ManifestSummaryText(*read),
            "Manifest: version 1.4 of repeater-1.4.bin, 13,597 bytes, SHA-256 "
            "9f86d081\u2026b0f00a08");
}

TEST(ManifestFile, AnythingElseIsRefusedWithWhy) {
  struct Case {
    std::string name;
    std::int64_t size;
    std::string text;
    std::string problem;
  };
  const Case cases[] = {
      {"repeater-1.4.bin", 13597, std::string("\x7F") + "ELF",
       "repeater-1.4.bin is no image manifest: not JSON."},
      {"m.json", 40, R"({"image": "a.bin", "version": "1.4", "size": 3})",
       "m.json is no image manifest: no \"sha256\"."},
      {"", 0, "", "The file is no image manifest: not JSON."},
      // Read only up to the limit: a larger file is refused by its size, whatever its start.
      {"big.json", kMaxManifestFileBytes + 1, kManifest,
       "big.json is 65,537 bytes, too large for an image manifest (a small JSON file that "
       "tarvelctl image manifest writes beside the image)."},
  };
  for (const Case& c : cases) {
    const Outcome<ImageManifest, std::string> read = ReadManifestFile(c.name, c.size, c.text);
    // Stops the test if a case is taken by mistake, since the next line reads the error.
    ASSERT_FALSE(read) << c.name;
    EXPECT_EQ(read.error(), c.problem);
  }
}

}  // namespace
}  // namespace tarvel::web
