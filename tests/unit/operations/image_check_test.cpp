/*
 * Checks how a file offered as a firmware image is judged before use: by its leading bytes or by
 * being readable text, then by its size. A recognised format yields a name and advice, which
 * ForeignImageText joins into one sentence; a possible raw image yields an empty name and no
 * sentence. Size limits are checked apart from content.
 */
#include "operations/image_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "device/firmware_image.h"

namespace tarvel {
namespace {

// A literal passed here becomes a std::string first and so ends at its first zero byte; RawBinary,
// which opens with one, is listed in braces instead.
std::vector<std::uint8_t> Bytes(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

struct KindCase {
  std::string name;
  std::vector<std::uint8_t> bytes;
  std::string looks_like;  // empty: may be a raw image
  // Only a part of the advice; an empty part is found in any text, so raw cases leave the advice
  // unchecked.
  std::string advice_part;
};

class RecogniseImageTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(RecogniseImageTest, NamesWhatAFileLooksLike) {
  const KindCase& c = GetParam();
  const ImageKind kind = RecogniseImage(c.bytes);
  EXPECT_EQ(kind.looks_like, c.looks_like);
  EXPECT_NE(kind.advice.find(c.advice_part), std::string::npos) << kind.advice;
  // The sentence must be empty exactly when no foreign format was named.
  EXPECT_EQ(ForeignImageText(kind).empty(), c.looks_like.empty());
}

// Text counts as plain only if it is valid UTF-8 without control characters such as U+0085. The
// refused sequences sit at the rules' edges: C0 AF spells the slash 0x2F in two bytes, ED A0 80 is
// the surrogate U+D800, and F4 90 80 80 is U+110000, one past the last code point.
INSTANTIATE_TEST_SUITE_P(
    Files, RecogniseImageTest,
    ::testing::Values(
        KindCase{"Png", Bytes("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR"), "a PNG picture", ".bin"},
        KindCase{"Jpeg", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10}, "a JPEG picture", ".bin"},
        KindCase{"Gif", Bytes("GIF89a\x01\x00"), "a GIF picture", ".bin"},
        KindCase{"Pdf", Bytes("%PDF-1.7\n%\xE2\xE3"), "a PDF document", ".bin"},
        KindCase{"Zip", {0x50, 0x4B, 0x03, 0x04, 0x14, 0x00}, "a ZIP archive", "unpack"},
        KindCase{"Gzip", {0x1F, 0x8B, 0x08, 0x00}, "a gzip archive", "gunzip"},
        KindCase{"Elf", {0x7F, 'E', 'L', 'F', 2, 1, 1, 0}, "an ELF program", "objcopy -O binary"},
        KindCase{"Pe", Bytes("MZ\x90\x00\x03"), "a Windows program (PE)", ".bin"},
        KindCase{"IntelHex",
                 Bytes(":10010000214601360121470136007EFE09D2190140\r\n:00000001FF\r\n"),
                 "an Intel HEX file", "objcopy -I ihex -O binary"},
        KindCase{"SRecord", Bytes("S00F000068656C6C6F202020202000003C\nS9030000FC\n"),
                 "a Motorola S-record file", "objcopy -I srec -O binary"},
        KindCase{"Json", Bytes("  {\"format\": \"tarvel-config\"}\n"), "a JSON document", ".bin"},
        KindCase{"JsonArray", Bytes("[1, 2]"), "a JSON document", ".bin"},
        KindCase{"PlainText", Bytes("hello repeater\n"), "plain text", ".bin"},
        // A colon line with letters beyond hexadecimal is text, not Intel HEX.
        KindCase{"ColonText", Bytes(":not hex at all\n"), "plain text", ".bin"},
        KindCase{"Utf8Text", Bytes("Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x9A\x8C\n"),
                 "plain text", ".bin"},
        KindCase{"RawBinary", {0x00, 0x93, 0xCA, 0x94, 0x8A, 0x2C}, "", ""},
        // What is not text although no byte is a control character below 0x20.
        KindCase{"ErasedFlash", std::vector<std::uint8_t>(4096, 0xFF), "", ""},
        KindCase{"OneHighByte", {0x9E}, "", ""},
        KindCase{"Latin1", Bytes("caf\xE9 cr\xE8me"), "", ""},
        KindCase{"TruncatedSequence", Bytes("ab\xE2\x82"), "", ""},
        KindCase{"OverlongSlash", Bytes("a\xC0\xAF"), "", ""},
        KindCase{"OverlongThreeBytes", Bytes("\xE0\x80\xAF"), "", ""},
        KindCase{"Surrogate", Bytes("\xED\xA0\x80"), "", ""},
        KindCase{"BeyondUnicode", Bytes("\xF4\x90\x80\x80"), "", ""},
        KindCase{"C1Control", Bytes("text\xC2\x85more"), "", ""},
        KindCase{"Delete", Bytes("text\x7F"), "", ""},
        KindCase{"CarriedImage",
                 std::vector<std::uint8_t>(FirmwareImage().begin(), FirmwareImage().end()), "",
                 ""}),
    [](const auto& param_info) { return param_info.param.name; });

// Both limits are inclusive: 16,777,216 bytes pass and one more fails. The error has no subject,
// so the caller has to put one in front.
TEST(CheckImageSize, OneByteTo16MiB) {
  EXPECT_EQ(CheckImageSize(0).error(), "is empty (a firmware image holds 1 byte to 16 MiB)");
  EXPECT_TRUE(CheckImageSize(1));
  EXPECT_TRUE(CheckImageSize(16 * 1024 * 1024));
  EXPECT_EQ(CheckImageSize(16 * 1024 * 1024 + 1).error(),
            "is larger than 16 MiB (a firmware image holds 1 byte to 16 MiB)");
}

TEST(ForeignImageText, SaysWhatItLooksLikeAndWhatToDo) {
  EXPECT_EQ(ForeignImageText(RecogniseImage(Bytes(":00000001FF\n"))),
            "This file looks like an Intel HEX file, not a raw firmware image: make a raw image "
            "with: objcopy -I ihex -O binary IN.hex OUT.bin.");
}

}  // namespace
}  // namespace tarvel
