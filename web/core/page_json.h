// The JSON that the page's script reads from the core: objects and arrays of texts, whole numbers,
// booleans and null, written in call order (commas come by themselves). Small on purpose: the page
// pays for every byte of the core at each start.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarvel::web {

class PageJson {
 public:
  PageJson& BeginObject();
  PageJson& EndObject();
  PageJson& BeginArray();
  PageJson& EndArray();
  // The key of the next value inside an object.
  PageJson& Key(std::string_view key);
  PageJson& String(std::string_view value);
  PageJson& Int(long long value);
  PageJson& Bool(bool value);
  PageJson& Null();

  // The document; nesting must balance before it is read.
  const std::string& str() const { return text_; }

 private:
  void BeforeValue();

  std::string text_;
  // Per open container: whether it already holds an element.
  std::vector<bool> has_element_;
  bool after_key_ = false;
};

}  // namespace tarvel::web
