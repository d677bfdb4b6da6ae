// The station's board: one row per unit (its name, its port, what it is doing: "waiting",
// "writing 45 %", "PASS", "FAIL: the reason") under a line that sums up the outcomes, redrawn in
// place on a terminal and fitted to its width; the newest rows stay when there are more than fit.
// Where standard error is no terminal (a log, a pipe) each change is a line of its own instead,
// the writing's progress every 10 %.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel::cli {

class StationBoard {
 public:
  // columns: the terminal's width; nothing: log lines. rows: the unit rows kept on a terminal.
  StationBoard(std::ostream& err, std::optional<int> columns, std::string station, int rows = 16);
  StationBoard(const StationBoard&) = delete;
  StationBoard& operator=(const StationBoard&) = delete;

  // A new row, shown "waiting"; the number that names it.
  std::size_t Add(std::string unit, std::string port);
  // The row's state; any thread. A final state (PASS, SKIPPED, FAIL, ERROR, INTERRUPTED) is
  // counted in the summary line.
  void Set(std::size_t row, std::string state);
  void Progress(std::size_t row, int percent);
  void Final(std::size_t row, std::string_view outcome, std::string_view reason);
  // A line of its own above the board (a note, a question's answer).
  void Say(std::string_view line);
  // The question at the foot of the board, where the operator types ("" takes it away).
  void Ask(std::string question);

 private:
  struct Row {
    std::string unit;
    std::string port;
    std::string state;
    int logged_tens = -1;  // log lines: the last 10 % step written
    bool final = false;
  };
  std::string RowText(const Row& row) const;
  std::string SummaryText() const;
  std::string Fit(std::string text) const;
  void Redraw();  // with the mutex held
  void Log(const Row& row);

  std::ostream& err_;
  std::optional<int> columns_;
  std::string station_;
  std::size_t max_rows_;
  std::vector<Row> rows_;
  std::map<std::string, int> outcomes_;
  std::string question_;
  int drawn_lines_ = 0;  // lines of the board on the terminal, below which the cursor stands
  std::mutex mutex_;
};

}  // namespace tarvel::cli
