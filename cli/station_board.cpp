/*
 * Keeps a state for each unit and shows every accepted change on one stream, as a redrawn board
 * when columns_ holds a width and as log lines otherwise. The public methods take mutex_, change
 * the data and then call Redraw or Log; the private helpers expect the lock to be held and must
 * not take it again, as std::mutex is not recursive. Redraw finds the board's top by counting
 * drawn_lines_ up from the cursor, so other output to the terminal has to go through Say.
 */
#include "cli/station_board.h"

#include <algorithm>
#include <utility>

namespace tarvel::cli {
namespace {

// The order of the summary line.
constexpr std::string_view kOutcomes[] = {"PASS", "SKIPPED", "FAIL", "ERROR", "INTERRUPTED"};

// Longer text is returned uncut, which pushes the rest of its row to the right.
std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) {
    text.append(width - text.size(), ' ');
  }
  return text;
}

}  // namespace

// The stream is held by reference and must outlive the board. At least one row is kept, which also
// stops a negative count from becoming a huge size_t.
StationBoard::StationBoard(std::ostream& err, std::optional<int> columns, std::string station,
                           int rows)
    : err_(err),
      columns_(columns),
      station_(std::move(station)),
      max_rows_(static_cast<std::size_t>(std::max(1, rows))) {}

std::size_t StationBoard::Add(std::string unit, std::string port) {
  const std::lock_guard<std::mutex> lock(mutex_);
  rows_.push_back(Row{std::move(unit), std::move(port), "waiting"});
  if (columns_) {
    Redraw();
  } else {
    Log(rows_.back());
  }
  // Rows are appended and not removed, so this index stays valid for the board's lifetime.
  return rows_.size() - 1;
}

void StationBoard::Set(std::size_t row, std::string state) {
  const std::lock_guard<std::mutex> lock(mutex_);
  Row& changed = rows_.at(row);
  // A final row ignores late updates, and an unchanged state causes no redraw or repeated log
  // line.
  if (changed.final || changed.state == state) {
    return;
  }
  changed.state = std::move(state);
  // -1 matches no step, so the next Progress is logged even at 0 %.
  changed.logged_tens = -1;
  if (columns_) {
    Redraw();
  } else {
    Log(changed);
  }
}

void StationBoard::Progress(std::size_t row, int percent) {
  const std::lock_guard<std::mutex> lock(mutex_);
  Row& changed = rows_.at(row);
  const std::string state = "writing " + std::to_string(percent) + " %";
  if (changed.final || changed.state == state) {
    return;
  }
  changed.state = state;
  if (columns_) {
    // Integer division gives the step: 45 and 49 both give 4 and log once, 50 gives 5 and logs
    // again.
    Redraw();
  } else if (percent / 10 != changed.logged_tens) {
    changed.logged_tens = percent / 10;
    Log(changed);
  }
}

void StationBoard::Final(std::size_t row, std::string_view outcome, std::string_view reason) {
  const std::lock_guard<std::mutex> lock(mutex_);
  Row& changed = rows_.at(row);
  changed.state.assign(outcome);
  if (!reason.empty()) {
    changed.state.append(": ").append(reason);
  }
  changed.final = true;
  // Each call counts, even for a row that is already final, so call this once per row.
  ++outcomes_[std::string(outcome)];
  if (columns_) {
    Redraw();
  } else {
    Log(changed);
  }
}

void StationBoard::Say(std::string_view line) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!columns_) {
    err_ << station_ << ": " << line << '\n' << std::flush;
    return;
  }
  // Above the board: the board is taken away, the line written, the board drawn again below it.
  if (drawn_lines_ > 0) {
    err_ << "\x1b[" << drawn_lines_ << "A\r\x1b[J";
  } else {
    err_ << "\r\x1b[K";
  }
  // With the old board erased, Redraw must not move up, or it would overwrite the line just
  // written.
  drawn_lines_ = 0;
  err_ << line << '\n';
  Redraw();
}

void StationBoard::Ask(std::string question) {
  const std::lock_guard<std::mutex> lock(mutex_);
  question_ = std::move(question);
  if (columns_) {
    Redraw();
  } else if (!question_.empty()) {
    err_ << station_ << ": " << question_ << '\n' << std::flush;
  }
}

std::string StationBoard::RowText(const Row& row) const {
  return Padded(row.unit, 12) + "  " + Padded(row.port, 14) + "  " + row.state;
}

std::string StationBoard::SummaryText() const {
  std::string text = station_ + ":";
  for (const std::string_view outcome : kOutcomes) {
    const auto found = outcomes_.find(std::string(outcome));
    text.append(" ").append(outcome).append(" ");
    text.append(std::to_string(found == outcomes_.end() ? 0 : found->second));
  }
  return text;
}

std::string StationBoard::Fit(std::string text) const {
  // One column is left free: a line that fills the last column wraps on some terminals.
  const std::size_t room = static_cast<std::size_t>(std::max(10, *columns_ - 1));
  if (text.size() > room) {
    text.replace(room - 3, std::string::npos, "...");
  }
  return text;
}

void StationBoard::Redraw() {
  // Up to the board's first line, every line rewritten and cleared to its end, the question last
  // with the cursor after it.
  if (drawn_lines_ > 0) {
    err_ << "\x1b[" << drawn_lines_ << "A";
  }
  err_ << '\r';
  std::vector<std::string> lines{SummaryText()};
  // With 20 rows and room for 16, first is 4: rows 4 to 19 are shown under a note about 4 earlier
  // units.
  const std::size_t first = rows_.size() > max_rows_ ? rows_.size() - max_rows_ : 0;
  if (first > 0) {
    std::string earlier(1, '(');
    earlier.append(std::to_string(first)).append(" earlier units above the board's room)");
    lines.push_back(std::move(earlier));
  }
  for (std::size_t i = first; i < rows_.size(); ++i) {
    lines.push_back(RowText(rows_[i]));
  }
  for (const std::string& line : lines) {
    err_ << Fit(line) << "\x1b[K\n";
  }
  // Lines a longer board left below are cleared.
  err_ << "\x1b[J" << Fit(question_) << std::flush;
  // The question is not counted: it has no newline, so the cursor stays on its line, exactly this
  // many lines below the top.
  drawn_lines_ = static_cast<int>(lines.size());
}

void StationBoard::Log(const Row& row) {
  err_ << station_ << ": " << row.unit << " " << row.port << ": " << row.state << '\n'
       << std::flush;
}

}  // namespace tarvel::cli
