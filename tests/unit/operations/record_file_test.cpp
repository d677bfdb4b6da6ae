// The record file under what a production line does to it: a kill -9 in the middle of writes,
// a line torn by a power cut, several stations and threads appending at once.
#include "operations/record_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/unique_fd.h"
#include "operations/trace_record.h"
#include "scratch_folder.h"

namespace tarvel {
namespace {

namespace fs = std::filesystem;
using testing::ReadText;

// The file as `records` reads it between appends: under the shared lock, so a writer that is still
// finishing a line (one a killed program left to its writer process) is waited for.
std::string ReadBetweenAppends(const fs::path& path) {
  Outcome<std::string, std::string> text = ReadRecordFile(path.string());
  return text ? std::move(text).value() : std::string();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) {
    lines.push_back(text.substr(start));  // no newline: torn
  }
  return lines;
}

// A record of some size, unit `unit`, so lines of different writers can be told apart.
std::string Line(const std::string& unit) {
  TraceRecord record;
  record.unit.serial_number = unit;
  record.station = "station";
  record.outcome = UnitOutcome::kPass;
  record.outcome_text = std::string(700, 'x');  // more than one pipe buffer's atom of 512
  record.config_before = DefaultConfig();
  return RecordLine(record);
}

class RecordFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.path().empty());
    dir_ = scratch_.path();
    path_ = (dir_ / "records.jsonl").string();
  }
  testing::ScratchFolder scratch_{"records"};
  fs::path dir_;
  std::string path_;
};

TEST_F(RecordFileTest, AppendsWholeLinesAndCreatesTheFile) {
  const Outcome<RecordAppended, std::string> first = AppendRecordLine(path_, Line("A"));
  ASSERT_TRUE(first) << first.error();
  EXPECT_FALSE(first->closed_torn_line);
  ASSERT_TRUE(AppendRecordLine(path_, Line("B")));
  EXPECT_EQ(ReadText(path_), Line("A") + Line("B"));
}

TEST_F(RecordFileTest, ATornLastLineIsClosedBeforeTheNextAndNamed) {
  const std::string whole = Line("A");
  std::ofstream(path_, std::ios::binary) << whole << whole.substr(0, 100);  // a cut-off write
  const Outcome<RecordAppended, std::string> appended = AppendRecordLine(path_, Line("B"));
  ASSERT_TRUE(appended) << appended.error();
  EXPECT_TRUE(appended->closed_torn_line);
  EXPECT_EQ(ReadText(path_), whole + whole.substr(0, 100) + "\n" + Line("B"));
  const RecordSummary summary = SummariseRecords(ReadText(path_));
  EXPECT_EQ(summary.records, 2);
  ASSERT_EQ(summary.bad_lines.size(), 1u);
  EXPECT_EQ(summary.bad_lines[0].line, 2);
  // The next append finds a newline at the end and adds none.
  const Outcome<RecordAppended, std::string> next = AppendRecordLine(path_, Line("C"));
  ASSERT_TRUE(next) << next.error();
  EXPECT_FALSE(next->closed_torn_line);
}

TEST_F(RecordFileTest, AFileThatCannotBeOpenedSaysWhy) {
  const Outcome<RecordAppended, std::string> appended =
      AppendRecordLine((dir_ / "no" / "such.jsonl").string(), Line("A"));
  ASSERT_FALSE(appended);
  EXPECT_NE(appended.error().find("cannot open"), std::string::npos) << appended.error();
  EXPECT_NE(appended.error().find("No such file"), std::string::npos) << appended.error();
  const std::string missing = (dir_ / "missing.jsonl").string();
  const Outcome<std::string, std::string> read = ReadRecordFile(missing);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "cannot read record file " + missing + ": No such file or directory");
}

TEST_F(RecordFileTest, AReaderWaitsForTheLineBeingAppendedAndReadsItWhole) {
  const std::string first = Line("A");
  const std::string second = Line("B");
  ASSERT_TRUE(AppendRecordLine(path_, first));
  // A writer a hundred bytes into its line, under the exclusive lock an append holds.
  const UniqueFd writer(::open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
  ASSERT_TRUE(writer.valid());
  ASSERT_EQ(::flock(writer.get(), LOCK_EX), 0);
  ASSERT_EQ(::write(writer.get(), second.data(), 100), 100);
  std::future<Outcome<std::string, std::string>> reader =
      std::async(std::launch::async, [this] { return ReadRecordFile(path_); });
  // A reader without the lock would be done by now, with half a line.
  EXPECT_EQ(reader.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  const ssize_t rest = ::write(writer.get(), second.data() + 100, second.size() - 100);
  ::flock(writer.get(), LOCK_UN);  // before any check: the reader waits for it
  EXPECT_EQ(rest, static_cast<ssize_t>(second.size() - 100));
  const Outcome<std::string, std::string> text = reader.get();
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, first + second);
}

TEST_F(RecordFileTest, SeveralProcessesAndThreadsAppendWithoutMixingLines) {
  constexpr int kProcesses = 4;
  constexpr int kThreads = 3;
  constexpr int kLinesEach = 150;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::vector<std::thread> threads;
      bool ok = true;
      for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
          for (int i = 0; i < kLinesEach; ++i) {
            const std::string unit =
                std::to_string(p) + "-" + std::to_string(t) + "-" + std::to_string(i);
            ok = AppendRecordLine(path_, Line(unit)).ok() && ok;
          }
        });
      }
      for (std::thread& thread : threads) {
        thread.join();
      }
      ::_exit(ok ? 0 : 1);
    }
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::vector<std::string> lines = Lines(ReadText(path_));
  ASSERT_EQ(lines.size(), std::size_t{kProcesses * kThreads * kLinesEach});
  std::set<std::string> units;
  for (const std::string& line : lines) {
    const ParsedRecord parsed = ParseRecordLine(line);
    ASSERT_TRUE(parsed.ok()) << parsed.error() << ": " << line.substr(0, 80);
    units.insert(parsed->unit.serial_number);
  }
  EXPECT_EQ(units.size(), lines.size());
}

// A kill -9 can cut a write() to a regular file at a page boundary of the file, so the rounds
// are many and short: each kill lands in some write, flush or wait.
TEST_F(RecordFileTest, KillNineInTheMiddleOfWritesLeavesLinesThatAllParse) {
  constexpr int kRounds = 12;
  for (int round = 0; round < kRounds; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0;; ++i) {
        AppendRecordLine(path_, Line(std::to_string(round) + "-" + std::to_string(i)));
      }
    }
    // Killed once it is into its writes, whichever write it is in then.
    const std::size_t wanted = Lines(ReadBetweenAppends(path_)).size() + 10;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Lines(ReadBetweenAppends(path_)).size() < wanted &&
           std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    const std::string text = ReadBetweenAppends(path_);
    ASSERT_FALSE(text.empty());
    ASSERT_EQ(text.back(), '\n') << "round " << round << " left a torn line";
  }
  const RecordSummary summary = SummariseRecords(ReadBetweenAppends(path_));
  EXPECT_TRUE(summary.bad_lines.empty());
  EXPECT_GE(summary.records, kRounds * 10);
}

}  // namespace
}  // namespace tarvel
