#include "cli/line_prefix_stream.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tarvel::cli {
namespace {

constexpr int kWriters = 4;

// What kWriters threads wrote at once into one stream, writer w through its own LinePrefixStream
// with the prefix "portW: " (each stream gone, and so finished, before this returns).
std::string WrittenAtOnce(const std::function<void(LinePrefixStream&, int)>& write) {
  std::ostringstream shared;
  std::mutex mutex;
  {
    std::vector<std::jthread> writers;
    for (int w = 0; w < kWriters; ++w) {
      writers.emplace_back([&, w] {
        LinePrefixStream out(shared, "port" + std::to_string(w) + ": ", mutex);
        write(out, w);
      });
    }
  }
  return shared.str();
}

TEST(LinePrefixStreamTest, LinesOfSeveralWritersStayWholeAndPrefixed) {
  constexpr int kLines = 200;
  const std::string written = WrittenAtOnce([](LinePrefixStream& out, int w) {
    for (int i = 0; i < kLines; ++i) {
      // A line written in pieces, as progress and reports are.
      out << "line " << i << " of"
          << " writer " << w << '\n';
    }
    out << "unfinished";  // finished when the stream goes
  });
  std::istringstream lines(written);
  std::string line;
  std::set<std::string> seen;
  while (std::getline(lines, line)) {
    seen.insert(line);
  }
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kWriters * (kLines + 1)));
  EXPECT_EQ(seen.count("port2: line 17 of writer 2"), 1U);
  EXPECT_EQ(seen.count("port3: unfinished"), 1U);
}

// A report of several lines written at once (a watch's read, a table) stays in one piece: no line
// of another writer lands among its lines.
TEST(LinePrefixStreamTest, TheLinesOfOneWriteStayTogether) {
  constexpr int kBlocks = 100;
  const std::string written = WrittenAtOnce([](LinePrefixStream& out, int) {
    for (int i = 0; i < kBlocks; ++i) {
      out << "head\nrow 1\nrow 2\nrow 3\n" << std::flush;
    }
  });
  std::istringstream lines(written);
  std::string line;
  std::string block_prefix;
  int row = 0;
  int blocks = 0;
  while (std::getline(lines, line)) {
    const std::string prefix = line.substr(0, line.find(' ') + 1);
    const std::string text = line.substr(prefix.size());
    if (row == 0) {
      ASSERT_EQ(text, "head") << "a block began inside another";
      block_prefix = prefix;
      ++blocks;
    } else {
      ASSERT_EQ(prefix, block_prefix) << "another writer's line inside a block";
      ASSERT_EQ(text, "row " + std::to_string(row));
    }
    row = (row + 1) % 4;
  }
  EXPECT_EQ(blocks, kWriters * kBlocks);
}

TEST(LinePrefixStreamTest, CarriageReturnsOfARedrawnLineAreDropped) {
  std::ostringstream shared;
  std::mutex mutex;
  {
    LinePrefixStream out(shared, "p: ", mutex);
    out << "\r50%\r100%\n";
  }
  EXPECT_EQ(shared.str(), "p: 50%100%\n");
}

}  // namespace
}  // namespace tarvel::cli
