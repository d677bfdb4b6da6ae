/*
 * Checks the JSON manifest that accompanies a firmware image: its image name, version, size and
 * SHA-256. A manifest is written as text and parsed back, malformed ones are refused with a
 * reason, and a parsed one is compared with the size and digest of an actual image. Two further
 * helpers order versions and look for a version in a signature's trusted comment. Reasons are
 * mostly matched by a fragment, while the written text is matched exactly.
 */
#include "operations/image_manifest.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvel {
namespace {

constexpr const char* kDigest = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

// The arguments are pasted in as raw JSON, so strings must bring their own quotes; that lets a
// case pass a value of the wrong type, such as 1.4 for "1.4". Extra keys in more must begin with a
// comma.
std::string Manifest(const std::string& image, const std::string& version, const std::string& size,
                     const std::string& sha256, const std::string& more = "") {
  return "{\"image\": " + image + ", \"version\": " + version + ", \"size\": " + size +
         ", \"sha256\": " + sha256 + more + "}";
}

TEST(ImageManifest, WrittenAndReadBack) {
  const ImageManifest manifest{"repeater-1.4.bin", {1, 4}, 13597, kDigest};
  const std::string text = ImageManifestText(manifest);
  // Pins key order, two-space indentation and the final newline. The version pair {1, 4} becomes
  // the string "1.4", while the size stays a bare number.
  EXPECT_EQ(text, std::string("{\n  \"image\": \"repeater-1.4.bin\",\n  \"version\": \"1.4\",\n"
                              "  \"size\": 13597,\n  \"sha256\": \"") +
                      kDigest + "\"\n}\n");
  const ParsedManifest read = ParseImageManifest(text);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(*read, manifest);
}

TEST(ImageManifest, DigestTakenInEitherCaseKeptInLowerCase) {
  std::string upper = kDigest;
  // toupper is undefined for negative values, hence the cast to unsigned char; digits pass through
  // unchanged.
  for (char& c : upper)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const ParsedManifest read =
      ParseImageManifest(Manifest("\"a.bin\"", "\"1.4\"", "10", "\"" + upper + "\""));
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->sha256, kDigest);
}

struct RefusedCase {
  const char* name;
  std::string text;
  std::string error;  // a part of the reason
};

class ManifestRefusedTest : public ::testing::TestWithParam<RefusedCase> {};

// Stops at once if the text was accepted, since there would be no reason to look at.
TEST_P(ManifestRefusedTest, SaysWhy) {
  const ParsedManifest read = ParseImageManifest(GetParam().text);
  ASSERT_FALSE(read.ok());
  EXPECT_NE(read.error().find(GetParam().error), std::string::npos) << read.error();
}

// The digest with its JSON quotes, ready to hand to Manifest.
const std::string kSha = std::string("\"") + kDigest + "\"";

// Most cases spoil one field of an otherwise valid manifest, so the reason can only come from that
// field. The numbers sit just past their limits: minor version 256 where 255 is the largest, and
// 16777217 bytes, one over 16 MiB. DigestNotHex keeps the right length of 64, so that only the
// letter g can be at fault.
INSTANTIATE_TEST_SUITE_P(
    Cases, ManifestRefusedTest,
    ::testing::Values(
        RefusedCase{"NotJson", "{\"image\": ", "not JSON"},
        RefusedCase{"Array", "[]", "not a JSON object"},
        RefusedCase{"UnknownKey", Manifest("\"a.bin\"", "\"1.4\"", "10", kSha, ", \"sha265\": 1"),
                    "unknown key \"sha265\""},
        RefusedCase{"NoDigest", "{\"image\": \"a.bin\", \"version\": \"1.4\", \"size\": 10}",
                    "no \"sha256\""},
        RefusedCase{"PathNotName", Manifest("\"../a.bin\"", "\"1.4\"", "10", kSha), "file name"},
        RefusedCase{"WindowsPath", Manifest("\"C:\\\\fw\\\\a.bin\"", "\"1.4\"", "10", kSha),
                    "file name"},
        RefusedCase{"EmptyName", Manifest("\"\"", "\"1.4\"", "10", kSha), "file name"},
        RefusedCase{"VersionNumber", Manifest("\"a.bin\"", "1.4", "10", kSha), "\"version\""},
        RefusedCase{"VersionTooLarge", Manifest("\"a.bin\"", "\"1.256\"", "10", kSha),
                    "\"version\""},
        RefusedCase{"SizeText", Manifest("\"a.bin\"", "\"1.4\"", "\"10\"", kSha), "\"size\""},
        RefusedCase{"SizeZero", Manifest("\"a.bin\"", "\"1.4\"", "0", kSha), "is empty"},
        RefusedCase{"SizeHuge", Manifest("\"a.bin\"", "\"1.4\"", "16777217", kSha), "larger"},
        RefusedCase{"ShortDigest", Manifest("\"a.bin\"", "\"1.4\"", "10", "\"9f86\""),
                    "64 hexadecimal"},
        RefusedCase{"DigestNotHex",
                    Manifest("\"a.bin\"", "\"1.4\"", "10", "\"" + std::string(64, 'g') + "\""),
                    "64 hexadecimal"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Each failing call differs from the manifest in one respect: first the size is one byte short
// with the digest equal, then the size fits and one digit of the digest differs. The message
// groups thousands, though the manifest itself does not.
TEST(ImageManifest, MismatchSaysSizeFirstThenDigest) {
  const ImageManifest manifest{"a.bin", {1, 4}, 13597, kDigest};
  EXPECT_TRUE(CheckManifestMatch(manifest, 13597, kDigest));
  const Outcome<Done, std::string> shorter = CheckManifestMatch(manifest, 13596, kDigest);
  ASSERT_FALSE(shorter);
  EXPECT_NE(shorter.error().find("is 13,596 bytes, the manifest says 13,597"), std::string::npos)
      << shorter.error();
  std::string other = kDigest;
  // Replaces a 4, so the digest stays well formed and merely differs.
  other[10] = 'e';
  const Outcome<Done, std::string> changed = CheckManifestMatch(manifest, 13597, other);
  ASSERT_FALSE(changed);
  EXPECT_NE(changed.error().find("has SHA-256 " + other + ", the manifest says " + kDigest),
            std::string::npos)
      << changed.error();
}

// The step is judged from the first version to the second. Minor numbers count only when the
// majors are equal, so going from 2.0 to 1.255 is a downgrade.
TEST(ImageManifest, VersionsCompareByMajorThenMinor) {
  EXPECT_EQ(CompareVersions({1, 3}, {1, 4}), VersionStep::kUpgrade);
  EXPECT_EQ(CompareVersions({1, 4}, {1, 4}), VersionStep::kSame);
  EXPECT_EQ(CompareVersions({1, 10}, {1, 9}), VersionStep::kDowngrade);  // numbers, not text
  EXPECT_EQ(CompareVersions({2, 0}, {1, 255}), VersionStep::kDowngrade);
  EXPECT_EQ(CompareVersions({0, 255}, {1, 0}), VersionStep::kUpgrade);
}

// The word "version" must stand alone and the number must end where it appears to: a further
// digit, or a dot followed by one, makes it another version. So "1.4." matches and "1.4.2" does
// not. A comment that names no version fails as well.
TEST(ImageManifest, TrustedCommentMustNameTheVersionExactly) {
  const FirmwareVersion v14{1, 4};
  EXPECT_TRUE(CommentNamesVersion("version 1.4", v14));
  EXPECT_TRUE(CommentNamesVersion("repeater firmware version 1.4, line 3", v14));
  EXPECT_TRUE(CommentNamesVersion("version 1.4.", v14));  // a sentence's full stop
  EXPECT_FALSE(CommentNamesVersion("version 1.40", v14));
  EXPECT_FALSE(CommentNamesVersion("version 1.4.2", v14));
  EXPECT_FALSE(CommentNamesVersion("version 11.4", v14));
  EXPECT_FALSE(CommentNamesVersion("subversion 1.4", v14));
  EXPECT_FALSE(CommentNamesVersion("timestamp:1797707538\tfile:fw.bin\thashed", v14));
}

}  // namespace
}  // namespace tarvel
