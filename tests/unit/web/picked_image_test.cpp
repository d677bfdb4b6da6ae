// The picked image's check before the update: its verdict as a number for the script, the words
// the page shows, and the question of writing anyway only where the operator has one to answer.
#include "web/core/picked_image.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "operations/image_signature.h"

namespace tarvel::web {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Of(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

// Three bytes of no known kind of file, and their SHA-256 (by sha256sum).
const Bytes kRaw = {0x12, 0x00, 0xFE};
const std::string kRawDigest = "188f5c3f3be0bf3fe892ccbcf8b9beeb4d9960c8d42f219e75f0325b90e299d0";
const Bytes kPng = Of(std::string_view("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16));
const std::string kPngLooks =
    "This file looks like a PNG picture, not a raw firmware image: pick the repeater's raw "
    "firmware image (a .bin file).";

ImageManifest ManifestOf(std::int64_t size, std::string sha256) {
  return {"repeater-1.4.bin", {1, 4}, size, std::move(sha256)};
}

TEST(PickedImage, RefusalsSayWhyAndOnlyAForeignFileIsAsked) {
  struct Case {
    const char* name;
    Bytes image;
    std::optional<ImageManifest> manifest;
    std::string sha256;
    std::optional<ImageProblem> problem;  // nothing: accepted
    std::string text;
    std::string question;
  };
  const Case cases[] = {
      {"raw", kRaw, std::nullopt, "", std::nullopt, "", ""},
      {"raw, its manifest", kRaw, ManifestOf(3, kRawDigest), kRawDigest, std::nullopt, "", ""},
      // The page's digest may come in capitals.
      {"raw, digest in capitals", kRaw, ManifestOf(3, kRawDigest),
       "188F5C3F3BE0BF3FE892CCBCF8B9BEEB4D9960C8D42F219E75F0325B90E299D0", std::nullopt, "", ""},
      {"empty",
       {},
       std::nullopt,
       "",
       ImageProblem::kSize,
       "The image is empty (a firmware image holds 1 byte to 16 MiB). Nothing was sent.",
       ""},
      {"another size", Bytes{0x12, 0x00, 0xFE, 0x01}, ManifestOf(3, kRawDigest), kRawDigest,
       ImageProblem::kManifest,
       "The image is 4 bytes, the manifest says 3: the file is not the image the manifest "
       "describes (a truncated or damaged copy?). Nothing was sent.",
       ""},
      {"another digest", kRaw, ManifestOf(3, std::string(64, 'e')), kRawDigest,
       ImageProblem::kManifest,
       "The image has SHA-256 " + kRawDigest + ", the manifest says " + std::string(64, 'e') +
           ": the file is not the image the manifest describes (a damaged copy?). Nothing was "
           "sent.",
       ""},
      {"png", kPng, std::nullopt, "", ImageProblem::kForeign, kPngLooks + " Nothing was sent.",
       kPngLooks},
      // A manifest that describes the picture does not make it an image.
      {"png, its manifest", kPng, ManifestOf(16, Sha256Hex(kPng)), Sha256Hex(kPng),
       ImageProblem::kForeign, kPngLooks + " Nothing was sent.", kPngLooks},
      // The manifest's check comes first: a picture that is not the manifest's is not asked of.
      {"png, another manifest", kPng, ManifestOf(3, kRawDigest), Sha256Hex(kPng),
       ImageProblem::kManifest,
       "The image is 16 bytes, the manifest says 3: the file is not the image the manifest "
       "describes (a truncated or damaged copy?). Nothing was sent.",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PickedImageCheck check = CheckPickedImage(c.image, c.manifest, c.sha256);
    EXPECT_EQ(check.problem, c.problem);
    EXPECT_EQ(check.result.ok, !c.problem);
    EXPECT_EQ(check.result.text, c.text);
    EXPECT_EQ(check.result.fault, std::nullopt);
    EXPECT_EQ(check.question, c.question);
  }
}

}  // namespace
}  // namespace tarvel::web
