#include "cli/line_prefix_stream.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tarvel::cli {
namespace {

TEST(LinePrefixStreamTest, LinesOfSeveralWritersStayWholeAndPrefixed) {
  std::ostringstream shared;
  std::mutex mutex;
  constexpr int kWriters = 4;
  constexpr int kLines = 200;
  {
    std::vector<std::jthread> writers;
    for (int w = 0; w < kWriters; ++w) {
      writers.emplace_back([&, w] {
        LinePrefixStream out(shared, "port" + std::to_string(w) + ": ", mutex);
        for (int i = 0; i < kLines; ++i) {
          // A line written in pieces, as progress and reports are.
          out << "line " << i << " of"
              << " writer " << w << '\n';
        }
        out << "unfinished";  // finished when the stream goes
      });
    }
  }
  std::istringstream lines(shared.str());
  std::string line;
  std::set<std::string> seen;
  while (std::getline(lines, line)) {
    seen.insert(line);
  }
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kWriters * (kLines + 1)));
  EXPECT_EQ(seen.count("port2: line 17 of writer 2"), 1U);
  EXPECT_EQ(seen.count("port3: unfinished"), 1U);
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
