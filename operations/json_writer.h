// The one writer of JSON: the document each tarvelctl command prints with --json (on one line),
// the configuration file (indented), and what the page's core hands its script (compact: the page
// pays for every byte of the core at each start, so this stays small).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel {

// Values and keys are written in call order; commas come by themselves. Nesting must balance
// before str() is read.
class JsonWriter {
 public:
  // indent 0: one line, ", " between elements and ": " after a key; more: each element on a line
  // of its own, indented by that many spaces per level.
  explicit JsonWriter(int indent = 0) : indent_(indent) {}
  // One line without a space anywhere outside the texts.
  static JsonWriter Compact() {
    JsonWriter writer;
    writer.compact_ = true;
    return writer;
  }
  JsonWriter& BeginObject();
  JsonWriter& EndObject();
  JsonWriter& BeginArray();
  JsonWriter& EndArray();
  // The key of the next value inside an object.
  JsonWriter& Key(std::string_view key);
  JsonWriter& String(std::string_view value);
  JsonWriter& Int(std::int64_t value);
  // Fixed notation with the given digits after the point.
  JsonWriter& Number(double value, int decimals);
  JsonWriter& Bool(bool value);
  JsonWriter& Null();
  // A value that is JSON text already (a document written by another writer).
  JsonWriter& Raw(std::string_view json);

  const std::string& str() const { return text_; }

 private:
  void BeforeValue();
  void Close(char bracket);
  void NewLine();

  std::string text_;
  // Per open container: whether it already holds an element.
  std::vector<bool> has_element_;
  bool after_key_ = false;
  int indent_ = 0;
  bool compact_ = false;
};

// The text as a JSON string literal, quotes included.
std::string JsonQuoted(std::string_view text);

}  // namespace tarvel
