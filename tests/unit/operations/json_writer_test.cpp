// The writer's JSON against an independent reader (nlohmann-json), in each of its layouts: what
// tarvelctl's readers and the page script's JSON.parse get must be what was written, whatever the
// texts hold.
#include "operations/json_writer.h"

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <string>

namespace tarvel {
namespace {

using namespace std::string_literals;

// Runs the same writer calls through three layouts and parses the results with nlohmann-json, so
// escaping, nesting and commas are judged by a reader that shares no code with the writer. A
// parser ignores spacing, so a last test compares the exact text of each layout. Every document
// starts from a new writer, made by the layout's function.
struct Layout {
  const char* name;
  JsonWriter (*make)();
};

const Layout kLayouts[] = {
    {"one line", [] { return JsonWriter(); }},
    {"indented", [] { return JsonWriter(2); }},
    {"compact", [] { return JsonWriter::Compact(); }},
};

TEST(JsonWriter, TextsComeBackAsTheyWere) {
  const std::string texts[] = {
      "",
      "Communication failure: no reply",
      "a \"quoted\" word and a back\\slash",
      // All of the literal, the NUL and what follows it included.
      "control \x01\x1f\n\t\r bytes and a NUL \0 inside"s,
      "UTF-8 stays: \xc2\xb5s, \xe2\x80\xa6",
      "/ and } and ] and , and :",
  };
  for (const Layout& layout : kLayouts) {
    for (const std::string& text : texts) {
      JsonWriter json = layout.make();
      // The text serves as key and as value, so escaping is tested in both places.
      json.BeginObject().Key(text).String(text).EndObject();
      const nlohmann::json read = nlohmann::json::parse(json.str());
      // Must stop the test here: operator[] on a const json object has no defined result for a
      // missing key.
      ASSERT_TRUE(read.contains(text)) << layout.name << ": " << json.str();
      EXPECT_EQ(read[text].get<std::string>(), text) << layout.name << ": " << json.str();
    }
  }
}

TEST(JsonWriter, NestingAndCommasMakeOneDocument) {
  // In nlohmann's brace lists, a list of pairs that each start with a string becomes an object and
  // other lists become arrays. Comparing objects ignores the order of their members.
  const nlohmann::json expected = {
      {"empty", nlohmann::json::array()},
      {"none", nlohmann::json::object()},
      {"numbers", {-1, 0, 4294967295LL, 2.50, nullptr}},
      {"rows", {{{"k", 0}, {"odd", false}}, {{"k", 1}, {"odd", true}}, {{"k", 2}, {"odd", false}}}},
      {"raw", {{"inner", true}}},
      {"last", false},
  };
  for (const Layout& layout : kLayouts) {
    JsonWriter json = layout.make();
    json.BeginObject().Key("empty").BeginArray().EndArray().Key("none").BeginObject().EndObject();
    json.Key("numbers").BeginArray().Int(-1).Int(0).Int(4294967295LL).Number(2.5, 2);
    json.Number(std::numeric_limits<double>::infinity(), 2).EndArray();  // not finite: null
    json.Key("rows").BeginArray();
    // Three objects in a row need commas between them but none after the last.
    for (int k = 0; k < 3; ++k) {
      json.BeginObject().Key("k").Int(k).Key("odd").Bool(k % 2 == 1).EndObject();
    }
    // Raw text goes in as a value, and the key after it must still get its comma.
    json.EndArray().Key("raw").Raw(R"({"inner":true})").Key("last").Bool(false).EndObject();
    EXPECT_EQ(nlohmann::json::parse(json.str()), expected) << layout.name << ": " << json.str();
  }
}

TEST(JsonWriter, EachLayoutSpacesAsItSays) {
  const auto write = [](JsonWriter json) {
    json.BeginObject().Key("a").Int(1).Key("b").BeginArray().Int(2).Int(3).EndArray().EndObject();
    return json.str();
  };
  EXPECT_EQ(write(JsonWriter()), R"({"a": 1, "b": [2, 3]})");
  EXPECT_EQ(write(JsonWriter::Compact()), R"({"a":1,"b":[2,3]})");
  // Two spaces for each level: members of the object get two, elements of the inner array four.
  EXPECT_EQ(write(JsonWriter(2)), "{\n  \"a\": 1,\n  \"b\": [\n    2,\n    3\n  ]\n}");
}

}  // namespace
}  // namespace tarvel
