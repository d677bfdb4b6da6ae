#include "cli/text_table.h"

#include <algorithm>
#include <utility>

namespace tarvel::cli {
namespace {

constexpr int kGap = 2;
// A last column of words narrower than this goes onto lines of its own below its row.
constexpr int kLeastWrapWidth = 20;
constexpr int kOwnLineIndent = 6;
// The room a last column of words is narrowed to before other columns go.
constexpr int kComfortableWrapWidth = 32;

std::string Padded(const std::string& text, int width, bool left) {
  const std::string pad(static_cast<std::size_t>(std::max(0, width - DisplayWidth(text))), ' ');
  return left ? text + pad : pad + text;
}

// The words of text in lines of at most width columns (a word longer than that on its own).
std::vector<std::string> Wrapped(const std::string& text, int width) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) {
      end = text.size();
    }
    const std::string word = text.substr(start, end - start);
    if (!word.empty()) {
      if (!line.empty() && DisplayWidth(line) + 1 + DisplayWidth(word) > width) {
        lines.push_back(line);
        line.clear();
      }
      line += (line.empty() ? "" : " ") + word;
    }
    start = end + 1;
  }
  if (!line.empty() || lines.empty()) {
    lines.push_back(line);
  }
  return lines;
}

std::string TrimmedRight(std::string text) {
  while (!text.empty() && text.back() == ' ') {
    text.pop_back();
  }
  return text;
}

}  // namespace

int DisplayWidth(const std::string& text) {
  return static_cast<int>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0U) != 0x80U;
  }));
}

std::string WrapWords(const std::string& text, std::optional<int> width, int indent) {
  if (!width || DisplayWidth(text) <= *width) {
    return text + "\n";
  }
  // Lines after the first are narrower by the indent; a terminal too narrow for it gets none.
  const std::string pad(*width - indent >= kLeastWrapWidth ? static_cast<std::size_t>(indent) : 0,
                        ' ');
  std::string wrapped;
  std::string line;
  const auto room = [&] { return *width - (wrapped.empty() ? 0 : DisplayWidth(pad)); };
  // Appended piece by piece, as the table's cells are (GCC 12 at -O3 sees an overlap in a + b).
  const auto end_line = [&] {
    if (!wrapped.empty()) {
      wrapped += pad;
    }
    wrapped += line;
    wrapped += '\n';
    line.clear();
  };
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t space = std::min(text.find(' ', start), text.size());
    const std::string word = text.substr(start, space - start);
    if (!word.empty()) {
      if (!line.empty() && DisplayWidth(line) + 1 + DisplayWidth(word) > room()) {
        end_line();
      }
      if (!line.empty()) {
        line += ' ';
      }
      line += word;
    }
    start = space + 1;
  }
  if (!line.empty()) {
    end_line();
  }
  return wrapped;
}

TextTable::TextTable(std::vector<TableColumn> columns) : columns_(std::move(columns)) {}

void TextTable::AddRow(std::vector<std::string> cells, std::vector<std::string> short_cells) {
  cells.resize(columns_.size());
  if (!short_cells.empty()) {
    short_cells.resize(columns_.size());
  }
  rows_.push_back(std::move(cells));
  short_rows_.push_back(std::move(short_cells));
}

const std::string& TextTable::Cell(const Layout& layout, std::size_t row,
                                   std::size_t column) const {
  if (layout.shortened[column] && !short_rows_[row].empty()) {
    return short_rows_[row][column];
  }
  return rows_[row][column];
}

std::vector<int> TextTable::Widths(const Layout& layout) const {
  std::vector<int> widths(columns_.size(), 0);
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    widths[c] = std::max(columns_[c].min_width, DisplayWidth(columns_[c].header));
    for (std::size_t r = 0; r < rows_.size(); ++r) {
      widths[c] = std::max(widths[c], DisplayWidth(Cell(layout, r, c)));
    }
  }
  return widths;
}

int TextTable::TotalWidth(const Layout& layout) const {
  const std::vector<int> widths = Widths(layout);
  int total = 0;
  std::size_t last = columns_.size();
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    if (layout.shown[c]) {
      total += (total == 0 ? 0 : kGap) + widths[c];
      last = c;
    }
  }
  // A last column of words wraps: columns go only until it has room for a comfortable line.
  if (last < columns_.size() && columns_[last].left && widths[last] > kComfortableWrapWidth) {
    total -= widths[last] - kComfortableWrapWidth;
  }
  return total;
}

std::string TextTable::Render(std::optional<int> width) const {
  Layout layout{std::vector<bool>(columns_.size(), true),
                std::vector<bool>(columns_.size(), false)};
  for (const TableNarrowing& step : steps_) {
    if (!width || TotalWidth(layout) <= *width) {
      break;
    }
    for (const int column : step.columns) {
      const auto c = static_cast<std::size_t>(column);
      if (step.kind == TableNarrowing::Kind::kDrop) {
        layout.shown[c] = false;
      } else {
        layout.shortened[c] = true;
      }
    }
  }
  const std::vector<int> widths = Widths(layout);
  std::vector<std::size_t> shown;
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    if (layout.shown[c]) {
      shown.push_back(c);
    }
  }
  // A last column of words wraps where the table would otherwise be too wide.
  const std::size_t last = shown.empty() ? 0 : shown.back();
  int before_last = 0;
  for (std::size_t i = 0; i + 1 < shown.size(); ++i) {
    before_last += widths[shown[i]] + kGap;
  }
  const bool wraps =
      width && !shown.empty() && columns_[last].left && before_last + widths[last] > *width;
  const bool own_lines = wraps && *width - before_last < kLeastWrapWidth;
  const int wrap_width = !wraps      ? 0
                         : own_lines ? std::max(1, *width - kOwnLineIndent)
                                     : *width - before_last;

  const auto line = [&](const std::vector<std::string>& cells) {
    std::string text;
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < shown.size(); ++i) {
      const std::size_t c = shown[i];
      std::string cell = cells[c];
      if (c == last && wraps) {
        std::vector<std::string> parts = Wrapped(cell, wrap_width);
        if (own_lines) {
          rest = std::move(parts);
          break;
        }
        cell = parts.front();
        rest.assign(parts.begin() + 1, parts.end());
      }
      // Appended piece by piece: GCC 12 at -O3 sees an overlap that is not there in a + b.
      if (i != 0) {
        text.append(static_cast<std::size_t>(kGap), ' ');
      }
      text += Padded(cell, widths[c], columns_[c].left);
    }
    text = TrimmedRight(text) + "\n";
    const std::string indent(static_cast<std::size_t>(own_lines ? kOwnLineIndent : before_last),
                             ' ');
    for (const std::string& part : rest) {
      text += indent + part + "\n";
    }
    return text;
  };
  std::vector<std::string> header;
  for (const TableColumn& column : columns_) {
    header.push_back(column.header);
  }
  std::string text = line(header);
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    std::vector<std::string> cells;
    for (std::size_t c = 0; c < columns_.size(); ++c) {
      cells.push_back(Cell(layout, r, c));
    }
    text += line(cells);
  }
  return text;
}

}  // namespace tarvel::cli
