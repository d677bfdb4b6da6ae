#include "cli/text_table.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/report.h"
#include "device/repeater_config.h"

namespace tarvel::cli {
namespace {

using Kind = TableNarrowing::Kind;

// Two number columns, a label with a short form and a last column of words.
TextTable Sample() {
  const std::string note = "a few words that wrap onto a second line";
  TextTable table({{"name", true}, {"n", false, 3}, {"extra", false}, {"note", true}});
  table.AddRow({"first row", "1", "10", note}, {"first", "1", "10", note});
  table.AddRow({"second", "200", "20", "ok"}, {"sec", "200", "20", "ok"});
  table.NarrowBy({{Kind::kDrop, {2}}, {Kind::kShorten, {0}}});
  return table;
}

TEST(TextTable, NarrowsInTheGivenOrderAndWrapsTheLastColumnOfWords) {
  struct Case {
    std::optional<int> width;
    std::string text;
  };
  const std::vector<Case> cases{
      {std::nullopt,
       "name         n  extra  note\n"
       "first row    1     10  a few words that wrap onto a second line\n"
       "second     200     20  ok\n"},
      // The extra column goes first; the words wrap beside their row.
      {50,
       "name         n  note\n"
       "first row    1  a few words that wrap onto a\n"
       "                second line\n"
       "second     200  ok\n"},
      // Short labels next; with too little room beside the row, the words go below it.
      {30,
       "name     n\n"
       "      note\n"
       "first    1\n"
       "      a few words that wrap\n"
       "      onto a second line\n"
       "sec    200\n"
       "      ok\n"},
  };
  for (const Case& c : cases) {
    const std::string text = Sample().Render(c.width);
    EXPECT_EQ(text, c.text) << (c.width ? *c.width : 0);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_LE(DisplayWidth(line), c.width.value_or(1000)) << line;
    }
  }
}

TEST(TextTable, CountsColumnsNotBytes) {
  EXPECT_EQ(DisplayWidth("\u00b10.24 %"), 7);
  TextTable table({{"tolerance", false}, {"x", true}});
  table.AddRow({"\u00b10.24 %", "y"});
  EXPECT_EQ(table.Render(std::nullopt), "tolerance  x\n  \u00b10.24 %  y\n");
}

// The configuration on a terminal of 40 columns: no line wider, the slot, rate, sample point and
// codes kept; wide, every column as before.
TEST(ConfigTable, FitsTheTerminal) {
  const RepeaterConfig config = DefaultConfig();
  const std::string wide = ConfigReport(config, false, "p");
  EXPECT_EQ(wide.substr(0, wide.find('\n')),
            "slot  kbit/s  SP %  real SP   tq ns  tq/bit  prop  phase 1  phase 2  codes");
  for (const bool with_bus : {false, true}) {
    std::optional<BusDescription> bus;
    if (with_bus) {
      bus = BusDescription{};
      bus->length_mm = 1'000'000;  // 1 km: the default timing does not suit, the verdict is long
    }
    const std::string narrow = ConfigReport(config, false, "p", ConfigAction::kRead, bus, 40);
    std::istringstream lines(narrow);
    std::string line;
    while (std::getline(lines, line)) {
      EXPECT_LE(DisplayWidth(line), 40) << line;
    }
    EXPECT_EQ(narrow.substr(0, narrow.find('\n')),
              with_bus ? "slot  kbit/s  SP %  codes" : "slot  kbit/s  SP %  real SP  codes")
        << narrow;
    EXPECT_NE(narrow.find("   1     250    75"), std::string::npos) << narrow;
    EXPECT_NE(narrow.find("15/3/3/2"), std::string::npos) << narrow;
    EXPECT_NE(narrow.find("CAN1 listen mode  off"), std::string::npos) << narrow;
  }
}

// Lines after the first are indented, none wider than asked (but for a word longer than that);
// where the indent would leave too little room, the lines go without it.
TEST(TextTable, WrapWordsIndentsTheLinesAfterTheFirst) {
  struct Case {
    std::optional<int> width;
    std::string text;
    std::string wrapped;
  };
  const std::vector<Case> cases{
      {std::nullopt, "CAN0: trouble: a b c", "CAN0: trouble: a b c\n"},
      {20, "CAN0: trouble: a b c", "CAN0: trouble: a b c\n"},
      {26, "CAN0: trouble: 48 errors (4.8/s), nothing received",
       "CAN0: trouble: 48 errors\n      (4.8/s), nothing\n      received\n"},
      {16, "CAN0: trouble: 48 errors (4.8/s)", "CAN0: trouble:\n48 errors\n(4.8/s)\n"},
      {8, "CAN0: unacknowledged", "CAN0:\nunacknowledged\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WrapWords(c.text, c.width, 6), c.wrapped) << c.text;
  }
}

}  // namespace
}  // namespace tarvel::cli
