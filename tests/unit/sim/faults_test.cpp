/*
 * Covers the faults the simulator can be told to commit: their text form, the requests they match
 * and how they are used up. Parse makes a Fault from text, and Describe gives it back in one
 * canonical form. FaultTable is then fed request payloads: Take returns the faults that apply to a
 * request, and CountReplyFrame tells when a counted hangup is due. Both calls can use up a fault,
 * so their order decides what the later ones return.
 */
#include "sim/model/faults.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/model/text_fields.h"

namespace tarvel::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

SimOutcome<Fault> Parse(std::string_view text) {
  const auto words = SplitWords(text);
  return ParseFault(words);
}

// A block request with a single data byte. The offset goes out high byte first, so 5120 (0x1400)
// becomes 00 00 14 00.
Bytes Block(std::uint32_t offset) {
  return {0x12,
          static_cast<std::uint8_t>(offset >> 24),
          static_cast<std::uint8_t>(offset >> 16),
          static_cast<std::uint8_t>(offset >> 8),
          static_cast<std::uint8_t>(offset),
          0x00,
          0x01,
          0xAA};
}

TEST(FaultsTest, FaultsParseIntoTheirCanonicalForm) {
  // A missing target is written as "all", block offsets come out in decimal and codes as two
  // upper-case hex digits.
  const std::pair<const char*, const char*> cases[] = {
      {"silent", "silent all"},
      {"silent all count=2", "silent all count=2"},
      {"silent block=5120", "silent block=5120"},
      {"silent block=0x1400", "silent block=5120"},
      {"wrong-code 7f code=13", "wrong-code 7F code=13"},
      {"wrong-code code=06", "wrong-code code=06"},
      {"short 25 code=05", "short 25 code=05"},
      {"short", "short all"},
      {"delay 250 count=1", "delay 250 all count=1"},
      {"split 5", "split 5 all"},
      {"bad-checksum code=03", "bad-checksum code=03"},
      {"lower-case", "lower-case all"},
      {"noise count=3", "noise all count=3"},
      {"hangup-after 2", "hangup-after 2 all"},
  };
  for (const auto& [text, canonical] : cases) {
    const auto fault = Parse(text);
    ASSERT_TRUE(fault.ok()) << text << ": " << fault.error();
    EXPECT_EQ(fault->Describe(), canonical) << text;
    EXPECT_EQ(Parse(canonical)->Describe(), canonical) << "round trip of " << canonical;
  }
}

TEST(FaultsTest, MalformedFaultsAreRefusedWithAReason) {
  // A code must be exactly two hex digits without 0x, although a block offset may have the prefix.
  // Two targets or two counts are refused, and hangup-after takes no count= because its number
  // already counts frames.
  for (const char* text :
       {"", "bogus", "delay", "hangup-after", "silent 5", "wrong-code 123", "wrong-code 7G",
        "silent code=1", "silent code=0x13", "silent count=0", "silent block=x",
        "silent all code=01", "hangup-after 2 count=1", "delay -5", "silent count=1 count=2"}) {
    const auto fault = Parse(text);
    ASSERT_FALSE(fault.ok()) << text;
    EXPECT_FALSE(fault.error().empty()) << text;
  }
}

TEST(FaultsTest, TargetsMatchTheirCommandOrBlockOnly) {
  const FaultTarget all{};
  const FaultTarget code{FaultTarget::Kind::kCode, 0x13};
  const FaultTarget block{FaultTarget::Kind::kBlock, 5120};
  EXPECT_TRUE(all.Matches(Bytes{0x01}));
  EXPECT_FALSE(all.Matches(Bytes{}));
  EXPECT_TRUE(code.Matches(Bytes{0x13}));
  EXPECT_FALSE(code.Matches(Bytes{0x12}));
  EXPECT_TRUE(block.Matches(Block(5120)));
  EXPECT_FALSE(block.Matches(Block(5632)));
  EXPECT_FALSE(block.Matches(Bytes{0x11, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00}))
      << "same bytes, other command";
  EXPECT_FALSE(block.Matches(Bytes{0x12, 0x00, 0x00})) << "header cut short";
}

TEST(FaultsTest, ACountedFaultAppliesToTheNextNMatchingRequestsThenGoes) {
  FaultTable table;
  table.Set(*Parse("silent count=2 code=01"));
  EXPECT_TRUE(table.Take(Bytes{0x03}).empty()) << "another command uses up nothing";
  EXPECT_EQ(table.Take(Bytes{0x01}).size(), 1u);
  EXPECT_EQ(table.Take(Bytes{0x01}).size(), 1u);
  EXPECT_TRUE(table.Take(Bytes{0x01}).empty());
  // A counted fault leaves the table with its last use, not at the next request.
  EXPECT_TRUE(table.faults().empty());

  table.Set(*Parse("delay 50"));
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(table.Take(Bytes{0x05}).size(), 1u) << "uncounted faults stay";
  }
}

TEST(FaultsTest, SetReplacesTheSameKindAndTargetAndClearRemovesByName) {
  FaultTable table;
  table.Set(*Parse("delay 50"));
  table.Set(*Parse("delay 80"));
  table.Set(*Parse("delay 10 code=03"));
  table.Set(*Parse("silent block=0"));
  // Four were set but three remain: "delay 80" took the place of "delay 50", which had the same
  // kind and target, while "delay 10 code=03" differs in its target and stands beside it.
  ASSERT_EQ(table.faults().size(), 3u);
  EXPECT_EQ(table.faults()[0].Describe(), "delay 80 all");
  // Clearing goes by kind alone, so both delays go, whatever their target.
  EXPECT_EQ(table.Clear(FaultKind::kDelay), 2u);
  EXPECT_EQ(table.faults().size(), 1u);
  EXPECT_EQ(table.Clear(std::nullopt), 1u);
  EXPECT_TRUE(table.faults().empty());
}

TEST(FaultsTest, HangupAfterCountsReplyFramesAndZeroMeansAtOnce) {
  FaultTable table;
  table.Set(*Parse("hangup-after 2 code=01"));
  EXPECT_TRUE(table.Take(Bytes{0x01}).empty()) << "frames still to go";
  // The argument is the request being answered, not the reply; a reply to 0x03 does not count
  // towards a hangup set for 0x01.
  EXPECT_FALSE(table.CountReplyFrame(Bytes{0x03}));
  EXPECT_FALSE(table.CountReplyFrame(Bytes{0x01}));
  EXPECT_TRUE(table.CountReplyFrame(Bytes{0x01}));
  EXPECT_TRUE(table.faults().empty());

  table.Set(*Parse("hangup-after 0"));
  // With no frames to wait for, Take itself hands over the hangup and removes it from the table.
  const auto applied = table.Take(Bytes{0x05});
  ASSERT_EQ(applied.size(), 1u);
  EXPECT_EQ(applied[0].kind, FaultKind::kHangupAfter);
  EXPECT_TRUE(table.faults().empty());
}

}  // namespace
}  // namespace tarvel::sim
