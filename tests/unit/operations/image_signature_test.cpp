// Signatures made by Debian's minisign, with a key made for the test: the check must agree with
// the tool line engineers sign with, in both of its forms.
#include "operations/image_signature.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "scratch_folder.h"

namespace tarvel {
namespace {

namespace fs = std::filesystem;

using testing::ReadText;
using testing::WriteText;

// The suite runs the minisign tool once and keeps its results for all tests: two key pairs, a
// 3000-byte image and four signature files, all in one scratch folder. The tests then give the
// image, a signature's text and a key's text to CheckImageSignature through Check, and compare the
// outcome or part of its error. The image and the folder are static and shared, so a test that
// needs changed bytes or an edited signature works on its own copy.
class MinisignTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch_.emplace("minisign");
    dir_ = scratch_->path();
    ASSERT_FALSE(dir_.empty());
    image_.resize(3000);
    for (std::size_t i = 0; i < image_.size(); ++i) {
      // The cast keeps the low eight bits, so the values wrap: i = 36 gives 255 and i = 37 gives
      // 262, stored as 6.
      image_[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    // The tool signs this file while the tests check image_, so both must hold the same bytes.
    WriteText(dir_ / "image.bin", std::string(image_.begin(), image_.end()));
    // -W: no password; the second key signs what the first does not trust.
    Run("minisign -G -W -p key.pub -s key.sec");
    Run("minisign -G -W -p other.pub -s other.sec");
    Run("minisign -S -s key.sec -m image.bin -x hashed.minisig -t 'version 1.4'");
    Run("minisign -S -l -s key.sec -m image.bin -x legacy.minisig -t 'version 1.4'");
    Run("minisign -S -s key.sec -m image.bin -x plain.minisig");
    // Same image and same trusted comment as hashed.minisig, so only the key differs.
    Run("minisign -S -s other.sec -m image.bin -x other.minisig -t 'version 1.4'");
  }
  static void TearDownTestSuite() { scratch_.reset(); }

  static void Run(const std::string& command) {
    // The cd lets commands use bare file names, and && keeps them from running elsewhere if it
    // fails. Input from /dev/null gives a prompt end of file instead of a hang; stderr stays
    // visible for the failure report.
    const std::string line = "cd '" + dir_.string() + "' && " + command + " </dev/null >/dev/null";
    ASSERT_EQ(std::system(line.c_str()), 0) << line << " (is Debian's minisign installed?)";
  }

  // The signature is passed as text but the key as a file name in dir_. Leaving the version out
  // means 1.4; to check without a version a test must pass std::nullopt itself.
  static Outcome<GoodSignature, std::string> Check(
      const std::vector<std::uint8_t>& image, const std::string& signature,
      std::optional<FirmwareVersion> version = FirmwareVersion{1, 4},
      const std::string& key = "key.pub") {
    return CheckImageSignature(image, signature, ReadText(dir_ / key), version);
  }
  static std::string Sig(const std::string& name) { return ReadText(dir_ / name); }

  // Optional, so that the folder is made when the suite starts and not during static
  // initialisation.
  static inline std::optional<testing::ScratchFolder> scratch_;
  static inline fs::path dir_;
  static inline std::vector<std::uint8_t> image_;
};

TEST_F(MinisignTest, BothFormsOfAGoodSignaturePass) {
  ASSERT_TRUE(CanCheckSignatures());
  for (const char* name : {"hashed.minisig", "legacy.minisig"}) {
    const Outcome<GoodSignature, std::string> check = Check(image_, Sig(name));
    ASSERT_TRUE(check) << name << ": " << check.error();
    EXPECT_EQ(check->trusted_comment, "version 1.4") << name;
  }
  // The forms differ where they should: "ED" signs the hash, "Ed" the file.
  EXPECT_NE(Sig("hashed.minisig").substr(0, 60), Sig("legacy.minisig").substr(0, 60));
}

TEST_F(MinisignTest, AFlippedBitFailsInBothForms) {
  std::vector<std::uint8_t> changed = image_;
  // The size stays 3000, so only the content can give the change away: byte 1234 goes from 0xC1 to
  // 0xC0.
  changed[1234] ^= 0x01;
  for (const char* name : {"hashed.minisig", "legacy.minisig"}) {
    const Outcome<GoodSignature, std::string> check = Check(changed, Sig(name));
    ASSERT_FALSE(check) << name;
    EXPECT_NE(check.error().find("does not match the image"), std::string::npos) << check.error();
  }
}

TEST_F(MinisignTest, RefusedForWhatIsWrong) {
  struct Case {
    const char* name;
    std::string signature;
    std::optional<FirmwareVersion> version;
    std::string key;
    std::string problem;
  };
  std::string edited = Sig("hashed.minisig");
  // The replacement is as long as the original, and both signatures in the file stay. The case
  // asks for version 1.5, so the comment names the right version and only its signature can refuse
  // it.
  edited.replace(edited.find("version 1.4"), 11, "version 1.5");
  std::string swapped = Sig("hashed.minisig");  // the signature line of the other key's file
  const std::string other = Sig("other.minisig");
  const auto second_line = [](const std::string& text) {
    // Gives the offset and length of the second line without its newline: for "ab\ncdef\n" that is
    // 3 and 4.
    const std::size_t start = text.find('\n') + 1;
    return std::pair(start, text.find('\n', start) - start);
  };
  const auto [at, length] = second_line(swapped);
  const auto [other_at, other_length] = second_line(other);
  std::string forged = swapped;
  // The image signature is now good under other.pub, but the trusted comment is still signed by
  // the first key, so this reaches the comment check.
  forged.replace(at, length, other.substr(other_at, other_length));
  const std::vector<Case> cases = {
      {"OtherKey", other, FirmwareVersion{1, 4}, "key.pub", "was made with key"},
      {"EditedComment", edited, FirmwareVersion{1, 5}, "key.pub", "did not sign"},
      {"NoVersionInComment", Sig("plain.minisig"), FirmwareVersion{1, 4}, "key.pub",
       "does not name version 1.4"},
      {"OtherVersion", Sig("hashed.minisig"), FirmwareVersion{1, 5}, "key.pub",
       "does not name version 1.5"},
      {"NoSignature", "", FirmwareVersion{1, 4}, "key.pub", "not a minisign signature"},
      {"Garbage", "untrusted comment: x\nnot base64\ntrusted comment: y\nzz\n",
       FirmwareVersion{1, 4}, "key.pub", "second line"},
      {"KeyIsASignature", Sig("hashed.minisig"), FirmwareVersion{1, 4}, "hashed.minisig",
       "the trusted key is"},
      {"OtherKeysSignatureLine", forged, FirmwareVersion{1, 4}, "other.pub",
       "trusted comment that the key did not sign"},
  };
  for (const Case& c : cases) {
    const Outcome<GoodSignature, std::string> check = Check(image_, c.signature, c.version, c.key);
    ASSERT_FALSE(check) << c.name;
    // Matching the reason keeps a case from passing because it was refused for something else.
    EXPECT_NE(check.error().find(c.problem), std::string::npos) << c.name << ": " << check.error();
  }
  // Without a version to look for, minisign's own trusted comment is enough.
  EXPECT_TRUE(Check(image_, Sig("plain.minisig"), std::nullopt));
}

}  // namespace
}  // namespace tarvel
