// The station's board: log lines off a terminal (the writing every 10 %), and on a terminal
// every line cut to its width, the totals counted, the newest rows kept.
#include "cli/station_board.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace tarvel::cli {
namespace {

// The screen's lines as the terminal would show them after the escapes: each redraw starts
// where the cursor was moved up to, so the last drawing's lines are the last ones written.
std::vector<std::string> Lines(const std::string& written) {
  const std::string plain = std::regex_replace(written, std::regex("\x1b\\[[0-9]*[A-Z]|\r"), "");
  std::vector<std::string> lines;
  std::istringstream in(plain);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

TEST(StationBoardTest, OffATerminalEachChangeIsALineAndTheWritingEveryTenPercent) {
  std::ostringstream err;
  StationBoard board(err, std::nullopt, "line 3");
  const std::size_t row = board.Add("FT0001", "/dev/ttyUSB0");
  for (int percent = 0; percent <= 100; percent += 4) {
    board.Progress(row, percent);
  }
  board.Final(row, "FAIL", "the unit runs version 1.3, not 1.4");
  const std::vector<std::string> lines = Lines(err.str());
  ASSERT_EQ(lines.size(), 1u + 11u + 1u) << err.str();
  EXPECT_EQ(lines.front(), "line 3: FT0001 /dev/ttyUSB0: waiting");
  EXPECT_EQ(lines[1], "line 3: FT0001 /dev/ttyUSB0: writing 0 %");
  EXPECT_EQ(lines[2], "line 3: FT0001 /dev/ttyUSB0: writing 12 %");
  EXPECT_EQ(lines.back(), "line 3: FT0001 /dev/ttyUSB0: FAIL: the unit runs version 1.3, not 1.4");
}

TEST(StationBoardTest, OnATerminalEveryLineFitsAndTheNewestRowsStay) {
  std::ostringstream err;
  StationBoard board(err, 40, "line 3", 2);
  const std::size_t first = board.Add("FT0001", "ttyUSB0");
  board.Final(first, "PASS", "");
  const std::size_t second = board.Add("FT0002", "ttyUSB1");
  board.Final(second, "ERROR", "the line was lost during the update (Stopped at 41 %)");
  board.Add("FT0003", "ttyUSB2");
  for (const std::string& line : Lines(err.str())) {
    EXPECT_LE(line.size(), 39u) << line;
  }
  // The last drawing: the totals, the one row that no longer fits counted, the two newest.
  const std::vector<std::string> lines = Lines(err.str());
  ASSERT_GE(lines.size(), 4u);
  const std::vector<std::string> last(lines.end() - 4, lines.end());
  EXPECT_EQ(last[0], "line 3: PASS 1 SKIPPED 0 FAIL 0 ERRO...");
  EXPECT_EQ(last[1], "(1 earlier units above the board's r...");
  EXPECT_EQ(last[2], "FT0002        ttyUSB1         ERROR:...");
  EXPECT_EQ(last[3], "FT0003        ttyUSB2         waiting");
}

}  // namespace
}  // namespace tarvel::cli
