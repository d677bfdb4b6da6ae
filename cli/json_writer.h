// A small writer for the one JSON document each tarvelctl command prints with --json.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel::cli {

// Values and keys are written in call order; commas come by themselves. Nesting must balance
// before str() is read.
class JsonWriter {
 public:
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

  const std::string& str() const { return text_; }

 private:
  void BeforeValue();

  std::string text_;
  // Per open container: whether it already holds an element.
  std::vector<bool> has_element_;
  bool after_key_ = false;
};

// The text as a JSON string literal, quotes included.
std::string JsonQuoted(std::string_view text);

}  // namespace tarvel::cli
