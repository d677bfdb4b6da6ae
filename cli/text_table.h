// A table of text for a terminal: a header line and rows in columns two spaces apart, each as wide
// as its widest cell (or its least width, so that a table printed again keeps its columns). Where
// the terminal is narrower, the table narrows itself in the order its maker gives: the least
// needed columns go, long cells give way to short ones, and a last column of words wraps onto
// lines of its own, so that no line is wider than the terminal.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tarvel::cli {

struct TableColumn {
  std::string header;
  bool left = false;  // text, aligned left (only the last column of words may wrap); else numbers
  int min_width = 0;
};

// One way to make the table narrower: columns that go together, or whose cells get short.
struct TableNarrowing {
  enum class Kind { kDrop, kShorten } kind = Kind::kDrop;
  std::vector<int> columns;
};

// The width a terminal gives to text: code points, not bytes ("±" is one column).
int DisplayWidth(const std::string& text);

// Words as lines of at most width columns (a word longer than that on a line of its own), the
// lines after the first indented by `indent` spaces; each line ended. No width: one line.
std::string WrapWords(const std::string& text, std::optional<int> width, int indent);

class TextTable {
 public:
  explicit TextTable(std::vector<TableColumn> columns);

  // One row; short_cells (the same length, or empty) are what kShorten puts in place of cells.
  void AddRow(std::vector<std::string> cells, std::vector<std::string> short_cells = {});
  // Ways to narrow, tried in this order while the table is wider than the terminal.
  void NarrowBy(std::vector<TableNarrowing> steps) { steps_ = std::move(steps); }

  // The header and the rows, each line ended; width: the terminal's columns (nothing: no limit).
  std::string Render(std::optional<int> width) const;

 private:
  struct Layout {
    std::vector<bool> shown;
    std::vector<bool> shortened;
  };
  std::vector<int> Widths(const Layout& layout) const;
  int TotalWidth(const Layout& layout) const;
  const std::string& Cell(const Layout& layout, std::size_t row, std::size_t column) const;

  std::vector<TableColumn> columns_;
  std::vector<std::vector<std::string>> rows_;
  std::vector<std::vector<std::string>> short_rows_;
  std::vector<TableNarrowing> steps_;
};

}  // namespace tarvel::cli
