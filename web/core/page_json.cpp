/*
 * Appends JSON text to one string as the calls come in, each returning the writer so that calls
 * chain. Every value passes through BeforeValue, which takes the comma from a stack holding one
 * flag per open container.
 */
#include "web/core/page_json.h"

namespace tarvel::web {

void PageJson::BeforeValue() {
  // Key already got its comma through String, so the value after the colon must not add another.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!has_element_.empty()) {
    if (has_element_.back()) {
      text_ += ',';
    }
    has_element_.back() = true;
  }
}

PageJson& PageJson::BeginObject() {
  BeforeValue();
  text_ += '{';
  has_element_.push_back(false);
  return *this;
}

PageJson& PageJson::EndObject() {
  // The container must be open: popping an empty vector is undefined.
  has_element_.pop_back();
  text_ += '}';
  return *this;
}

PageJson& PageJson::BeginArray() {
  BeforeValue();
  text_ += '[';
  has_element_.push_back(false);
  return *this;
}

PageJson& PageJson::EndArray() {
  has_element_.pop_back();
  text_ += ']';
  return *this;
}

PageJson& PageJson::Key(std::string_view key) {
  String(key);
  text_ += ':';
  after_key_ = true;
  return *this;
}

PageJson& PageJson::String(std::string_view value) {
  static constexpr char kHex[] = "0123456789abcdef";
  BeforeValue();
  text_ += '"';
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      text_ += '\\';
      text_ += c;
    } else if (byte < 0x20) {
      text_ += "\\u00";
      text_ += kHex[byte >> 4];
      text_ += kHex[byte & 0xF];
    } else {
      text_ += c;
    }
  }
  text_ += '"';
  return *this;
}

PageJson& PageJson::Int(long long value) {
  BeforeValue();
  text_ += std::to_string(value);
  return *this;
}

PageJson& PageJson::Bool(bool value) {
  BeforeValue();
  text_ += value ? "true" : "false";
  return *this;
}

PageJson& PageJson::Null() {
  BeforeValue();
  text_ += "null";
  return *this;
}

}  // namespace tarvel::web
