/*
 * Builds JSON by appending to one string, with a stack of flags, one for each open container, that
 * tells whether a comma is due. Values and keys pass through BeforeValue, which writes the
 * separator and line break, before their own text is added. Key leaves after_key_ set, so the
 * value that follows it gets no separator of its own.
 */
#include "operations/json_writer.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace tarvel {

std::string JsonQuoted(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    switch (c) {
      case '"':
        quoted += "\\\"";
        break;
      case '\\':
        quoted += "\\\\";
        break;
      case '\n':
        quoted += "\\n";
        break;
      case '\r':
        quoted += "\\r";
        break;
      case '\t':
        quoted += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          std::array<char, 8> escape{};
          std::snprintf(escape.data(), escape.size(), "\\u%04x", static_cast<unsigned>(c));
          quoted += escape.data();
        } else {
          quoted += c;
        }
    }
  }
  quoted += '"';
  return quoted;
}

// Indents by the current depth: two open containers at indent 2 give 4 spaces.
void JsonWriter::NewLine() {
  text_ += '\n';
  text_.append(has_element_.size() * static_cast<std::size_t>(indent_), ' ');
}

void JsonWriter::BeforeValue() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!has_element_.empty()) {
    if (has_element_.back()) {
      text_ += indent_ > 0 || compact_ ? "," : ", ";
    }
    has_element_.back() = true;
    if (indent_ > 0) {
      NewLine();
    }
  }
}

// Needs an open container. The flag is popped before NewLine so that the bracket lines up with the
// line that opened it; an empty container stays "{}" or "[]".
void JsonWriter::Close(char bracket) {
  const bool had_elements = has_element_.back();
  has_element_.pop_back();
  if (indent_ > 0 && had_elements) {
    NewLine();
  }
  text_ += bracket;
}

JsonWriter& JsonWriter::BeginObject() {
  BeforeValue();
  text_ += '{';
  has_element_.push_back(false);
  return *this;
}

JsonWriter& JsonWriter::EndObject() {
  Close('}');
  return *this;
}

JsonWriter& JsonWriter::BeginArray() {
  BeforeValue();
  text_ += '[';
  has_element_.push_back(false);
  return *this;
}

JsonWriter& JsonWriter::EndArray() {
  Close(']');
  return *this;
}

JsonWriter& JsonWriter::Key(std::string_view key) {
  BeforeValue();
  text_ += JsonQuoted(key);
  text_ += compact_ ? ":" : ": ";
  after_key_ = true;
  return *this;
}

JsonWriter& JsonWriter::String(std::string_view value) {
  BeforeValue();
  text_ += JsonQuoted(value);
  return *this;
}

JsonWriter& JsonWriter::Int(std::int64_t value) {
  BeforeValue();
  text_ += std::to_string(value);
  return *this;
}

JsonWriter& JsonWriter::Number(double value, int decimals) {
  // JSON has no NaN or infinity. This returns ahead of BeforeValue because Null calls it too, and
  // a second call would add another comma.
  if (!std::isfinite(value)) {
    return Null();
  }
  BeforeValue();
  std::array<char, 64> digits{};
  std::snprintf(digits.data(), digits.size(), "%.*f", decimals, value);
  text_ += digits.data();
  return *this;
}

JsonWriter& JsonWriter::Raw(std::string_view json) {
  BeforeValue();
  text_ += json;
  return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
  BeforeValue();
  text_ += value ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::Null() {
  BeforeValue();
  text_ += "null";
  return *this;
}

}  // namespace tarvel
