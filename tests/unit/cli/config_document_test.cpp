/*
 * Checks the JSON form of a repeater configuration in both directions and the list of differences
 * between two configurations. Configurations are written by ConfigDocumentText, read back by
 * ParseConfigDocument against one shared bit rate table, and must come back equal, with or without
 * buses. The refusal cases start from such written documents, mostly with a single edit, and
 * expect a line number and a part of the reason. Those line numbers depend on the writer's exact
 * layout, so a change to the layout moves them. ChangeRows is then checked for its order and
 * wording.
 */
#include "cli/config_document.h"

#include <gtest/gtest.h>

#include <string>

#include "cli/change_report.h"
#include "operations/config_change.h"
#include "timing/bit_rate_table.h"

namespace tarvel::cli {
namespace {

const BitRateTable& Table() {
  // Computed on the first call and kept until the program ends, so the tests share one table and
  // the returned reference stays valid.
  static const BitRateTable table = ComputeBitRateTable();
  return table;
}

// Replaces the n-th (1-based) occurrence of from.
std::string ReplaceNth(std::string text, const std::string& from, const std::string& to, int n) {
  std::size_t at = std::string::npos;
  for (int i = 0; i < n; ++i) {
    at = text.find(from, at == std::string::npos ? 0 : at + 1);
    if (at == std::string::npos) {
      // ADD_FAILURE is used because the fatal ASSERT macros need a function returning void. The
      // text goes back unedited.
      ADD_FAILURE() << "'" << from << "' does not occur " << n << " times";
      return text;
    }
  }
  return text.replace(at, from.size(), to);
}

std::string WithoutLastSlot(std::string text) {
  // The cut starts at the comma after slot 5 and stops before the bracket that closes the list, so
  // the result is still valid JSON and is refused for its number of slots, not its syntax. If slot
  // 6 isn't found, erase throws std::out_of_range.
  const std::size_t from = text.find(",\n    {\n      \"slot\": 6");
  const std::size_t to = text.find("\n  ],");
  return text.erase(from, to - from);
}

// Differs from the default in exactly three items: slot 2, slot 6 and the CAN1 listen flag. The
// slots array counts from zero, so slots[1] is slot 2. ConfigDiffTest counts on these three.
RepeaterConfig SampleConfig() {
  RepeaterConfig config = DefaultConfig();
  config.slots[1] = TimingFromCodes(2, 2, 7, 3);   // 1000 kbit/s at 75 %
  config.slots[5] = TimingFromCodes(23, 4, 7, 1);  // 125 kbit/s at 87 %
  config.listen_can1 = 1;
  return config;
}

TEST(ConfigDocumentTest, ExportedDocumentReadsBackAsTheSameConfiguration) {
  const RepeaterConfig config = SampleConfig();
  const std::string text = ConfigDocumentText(config);
  // Pins the literal opening of the document, key order and indentation included, since a round
  // trip alone would also pass if writer and reader changed together.
  const std::string head =
      "{\n  \"format\": \"tarvel-config\",\n  \"version\": 1,\n  \"slots\": [\n    {\n"
      "      \"slot\": 1,\n      \"bit_rate_kbps\": 250,\n";
  EXPECT_EQ(text.substr(0, head.size()), head);
  EXPECT_NE(text.find("\"listen_can0\": false,\n  \"listen_can1\": true\n}\n"), std::string::npos);

  const ParsedConfigDocument parsed = ParseConfigDocument(text, Table());
  ASSERT_TRUE(parsed) << DocumentProblemText("document", parsed.error());
  EXPECT_EQ(parsed->config, config);
  EXPECT_TRUE(ChangeRows(config, parsed->config).empty());
}

TEST(ConfigDocumentTest, BusesMakeAVersion2DocumentThatReadsBackTheSame) {
  const RepeaterConfig config = SampleConfig();
  BusDescription long_bus;
  long_bus.length_mm = 123'400;
  long_bus.cable_delay_ps_per_m = 5'500;
  long_bus.node_delay_ps = 80'000;
  long_bus.sjw_tq = 2;
  long_bus.oscillator_tolerance_ppm = 50;
  // The first bus serves two slots that aren't neighbours, the second keeps the default figures.
  // Both the slot lists and the order of the buses must survive the round trip.
  const std::vector<DocumentBus> buses = {{{1, 6}, long_bus}, {{2}, BusDescription{}}};
  const std::string text = ConfigDocumentText(config, buses);
  // Passing buses raises the version to 2; the same call without them writes version 1.
  EXPECT_NE(text.find("\"version\": 2,"), std::string::npos);
  const ParsedConfigDocument parsed = ParseConfigDocument(text, Table());
  ASSERT_TRUE(parsed) << DocumentProblemText("document", parsed.error());
  EXPECT_EQ(parsed->config, config);
  ASSERT_EQ(parsed->buses.size(), 2u);
  EXPECT_EQ(parsed->buses[0].slots, (std::vector<int>{1, 6}));
  EXPECT_EQ(parsed->buses[0].bus, long_bus);
  EXPECT_EQ(parsed->buses[1].slots, (std::vector<int>{2}));
  EXPECT_EQ(parsed->buses[1].bus, BusDescription{});
}

TEST(ConfigDocumentTest, SlotsWithoutCodesTakeTheTablesCodesInAnyOrder) {
  // The slots come in the order 6, 2, 1, 3, 4, 5, so a reader that went by position instead of the
  // "slot" number would put 125 kbit/s into slot 1.
  std::string text = R"({"format": "tarvel-config", "version": 1, "slots": [
    {"slot": 6, "bit_rate_kbps": 125, "sample_point_pct": 87},
    {"slot": 2, "bit_rate_kbps": 1000, "sample_point_pct": 75},
    {"slot": 1, "bit_rate_kbps": 250, "sample_point_pct": 75},
    {"slot": 3, "bit_rate_kbps": 250, "sample_point_pct": 75},
    {"slot": 4, "bit_rate_kbps": 250, "sample_point_pct": 75},
    {"slot": 5, "bit_rate_kbps": 250, "sample_point_pct": 75}],
    "listen_can0": false, "listen_can1": true})";
  const ParsedConfigDocument parsed = ParseConfigDocument(text, Table());
  ASSERT_TRUE(parsed) << DocumentProblemText("document", parsed.error());
  // The document gives only 1000 kbit/s at 75 % for this slot; the codes 2/2/7/3 have to come from
  // the table.
  EXPECT_EQ(parsed->config.slots[1], TimingFromCodes(2, 2, 7, 3));
  EXPECT_EQ(parsed->config.slots[5].bit_rate_kbps, 125);
  EXPECT_EQ(parsed->config.slots[5].sample_point_pct, 87);
  EXPECT_EQ(parsed->config.listen_can1, 1);
}

struct RefusalCase {
  std::string name;
  std::string text;
  // Counted from 1, so that even the empty document has a line to name.
  int line;
  std::string reason;  // a part of it
};

class ConfigDocumentRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ConfigDocumentRefusalTest, NamesTheLineAndTheReason) {
  const RefusalCase& c = GetParam();
  const ParsedConfigDocument parsed = ParseConfigDocument(c.text, Table());
  // Stops here if the document was accepted, because there would be no error to read below.
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().line, c.line) << parsed.error().reason;
  EXPECT_NE(parsed.error().reason.find(c.reason), std::string::npos) << parsed.error().reason;
}

// The default configuration's document: slot k's object opens on line 5 + 9 (k - 1), its fields
// follow one per line; the listen flags stand on lines 60 and 61.
const std::string kValid = ConfigDocumentText(DefaultConfig());
// The same with two buses, slots 1 and 2 on a 40 m one and slot 3 on the default one: "buses"
// opens on line 62, the first bus on 63 with its slots on 65 and 66 and its SJW on 71, the
// second bus's slot on 76.
const std::string kValidWithBus = ConfigDocumentText(
    DefaultConfig(), {{{1, 2}, BusDescription{40'000, 5'000, 250'000, 1, 1'000}}, {{3}, {}}});
constexpr int kLineOfSecondBusSlot = 76;

INSTANTIATE_TEST_SUITE_P(
    Documents, ConfigDocumentRefusalTest,
    ::testing::Values(
        RefusalCase{"NotJson", ReplaceNth(kValid, "\"version\": 1,", "\"version\": 1", 1), 4,
                    "syntax error"},
        RefusalCase{"Empty", "", 1, "unexpected end of input"},
        RefusalCase{"NotAnObject", "[]", 1, "must be a JSON object"},
        RefusalCase{"WrongFormat", ReplaceNth(kValid, "tarvel-config", "other", 1), 2,
                    "\"format\" must be \"tarvel-config\""},
        RefusalCase{"NewerVersion", ReplaceNth(kValid, "\"version\": 1", "\"version\": 3", 1), 3,
                    "version 3 is newer than this tarvelctl reads (2): use a newer tarvelctl"},
        // A newer document is refused for its version, not for the key it added.
        RefusalCase{"NewerVersionWithNewKey",
                    ReplaceNth(ReplaceNth(kValid, "\"version\": 1", "\"version\": 3", 1),
                               "\"listen_can0\"", "\"wires\": [],\n  \"listen_can0\"", 1),
                    3, "version 3 is newer"},
        RefusalCase{"BusesInVersion1",
                    ReplaceNth(kValidWithBus, "\"version\": 2", "\"version\": 1", 1), 62,
                    "unknown key \"buses\""},
        RefusalCase{"SlotServesTwoBuses",
                    ReplaceNth(kValidWithBus, "        3\n", "        1\n", 1),
                    kLineOfSecondBusSlot, "slot 1 serves two buses"},
        RefusalCase{"BusSlotOutOfRange", ReplaceNth(kValidWithBus, "        2\n", "        7\n", 1),
                    66, "a bus's slots are numbers from 1 to 6"},
        RefusalCase{"BusFigureOutOfRange",
                    ReplaceNth(kValidWithBus, "\"sjw_tq\": 1", "\"sjw_tq\": 9", 1), 71,
                    "\"sjw_tq\" must lie between 0 and 4"},
        RefusalCase{"CableWithoutDelay",
                    ReplaceNth(kValidWithBus, "\"cable_delay_ps_per_m\": 5000",
                               "\"cable_delay_ps_per_m\": 0", 1),
                    63, "the cable delay lies between"},
        RefusalCase{"UnknownKey", ReplaceNth(kValid, "\"seg_c\"", "\"seg_d\"", 3), 30,
                    "unknown key \"seg_d\""},
        RefusalCase{"RepeatedKey", ReplaceNth(kValid, "\"listen_can1\"", "\"listen_can0\"", 1), 61,
                    "key \"listen_can0\" given twice"},
        RefusalCase{"RateNotInTable",
                    ReplaceNth(kValid, "\"bit_rate_kbps\": 250", "\"bit_rate_kbps\": 999", 2), 16,
                    "slot 2: no bit rate of 999 kbit/s can be set; nearest: 960 or 1000"},
        RefusalCase{"SamplePointNotInTable",
                    ReplaceNth(kValid, "\"sample_point_pct\": 75", "\"sample_point_pct\": 99", 6),
                    53, "slot 6: no sample point of 99 % at 250 kbit/s"},
        RefusalCase{"CodesDisagreeWithRate",
                    ReplaceNth(kValid, "\"prescaler\": 15", "\"prescaler\": 7", 3), 27,
                    "slot 3: the codes 7/3/3/2 give 500 kbit/s at 75 %, not 250 kbit/s at 75 %"},
        RefusalCase{"CodeOutOfRange", ReplaceNth(kValid, "\"seg_a\": 3", "\"seg_a\": 8", 1), 10,
                    "slot 1: \"seg_a\" must lie between 0 and 7"},
        RefusalCase{"SomeCodesMissing", ReplaceNth(kValid, "\"seg_b\": 3,\n", "", 4), 32,
                    "slot 4: \"seg_b\" is missing (give all four codes or none)"},
        RefusalCase{"FractionalRate",
                    ReplaceNth(kValid, "\"bit_rate_kbps\": 250", "\"bit_rate_kbps\": 250.5", 1), 7,
                    "\"bit_rate_kbps\" must be a whole number"},
        RefusalCase{"SlotListedTwice", ReplaceNth(kValid, "\"slot\": 5", "\"slot\": 4", 1), 42,
                    "slot 4 is listed twice"},
        RefusalCase{"SlotOutOfRange", ReplaceNth(kValid, "\"slot\": 5", "\"slot\": 7", 1), 42,
                    "\"slot\" must lie between 1 and 6"},
        RefusalCase{"FiveSlots", WithoutLastSlot(kValid), 4, "\"slots\" must list the 6 slots"},
        RefusalCase{"ListenNotBoolean",
                    ReplaceNth(kValid, "\"listen_can0\": false", "\"listen_can0\": 0", 1), 60,
                    "\"listen_can0\" must be true or false"}),
    [](const auto& test) { return test.param.name; });

TEST(ConfigDiffTest, ListsEveryDifferenceAsItTravels) {
  const RepeaterConfig current = DefaultConfig();
  RepeaterConfig wanted = SampleConfig();
  // The same rate and sample point by other codes is still a change on the wire.
  wanted.slots[2] = TimingFromCodes(15, 2, 4, 2);
  // Guards the premise: if these codes gave another rate, the row for slot 3 would prove nothing
  // about codes alone.
  ASSERT_EQ(wanted.slots[2].bit_rate_kbps, 250);
  const std::vector<ConfigChange> changes = ChangeRows(current, wanted);
  // Three differences from SampleConfig and one from slot 3. It is fatal because the indexing
  // below needs all four. Slots come first in rising order, then the listen flag.
  ASSERT_EQ(changes.size(), 4U);
  EXPECT_EQ(changes[0].item, "slot 2");
  EXPECT_EQ(changes[0].before, "250 kbit/s at 75 % (codes 15/3/3/2)");
  EXPECT_EQ(changes[0].after, "1000 kbit/s at 75 % (codes 2/2/7/3)");
  EXPECT_EQ(changes[1].item, "slot 3");
  EXPECT_EQ(changes[1].after, "250 kbit/s at 75 % (codes 15/2/4/2)");
  EXPECT_EQ(changes[2].item, "slot 6");
  EXPECT_EQ(changes[3].item, "CAN1 listen mode");
  EXPECT_EQ(changes[3].before, "off");
  EXPECT_EQ(changes[3].after, "on");
}

}  // namespace
}  // namespace tarvel::cli
