// The page's JSON against an independent reader (nlohmann-json): what the script's JSON.parse
// gets must be what the core wrote, whatever the texts hold.
#include "web/core/page_json.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace tarvel::web {
namespace {

using namespace std::string_literals;

TEST(PageJson, TextsComeBackAsTheyWere) {
  const std::string texts[] = {
      "",
      "Communication failure: no reply",
      "a \"quoted\" word and a back\\slash",
      // All of the literal, the NUL and what follows it included.
      "control \x01\x1f\n\t\r bytes and a NUL \0 inside"s,
      "UTF-8 stays: \xc2\xb5s, \xe2\x80\xa6",
      "/ and } and ] and , and :",
  };
  for (const std::string& text : texts) {
    PageJson json;
    json.BeginObject().Key(text).String(text).EndObject();
    const nlohmann::json read = nlohmann::json::parse(json.str());
    ASSERT_TRUE(read.contains(text)) << json.str();
    EXPECT_EQ(read[text].get<std::string>(), text) << json.str();
  }
}

TEST(PageJson, NestingAndCommasMakeOneDocument) {
  PageJson json;
  json.BeginObject().Key("empty").BeginArray().EndArray().Key("none").BeginObject().EndObject();
  json.Key("numbers").BeginArray().Int(-1).Int(0).Int(4294967295LL).EndArray();
  json.Key("rows").BeginArray();
  for (int k = 0; k < 3; ++k) {
    json.BeginObject().Key("k").Int(k).Key("odd").Bool(k % 2 == 1).EndObject();
  }
  json.EndArray().Key("last").Bool(false).EndObject();
  const nlohmann::json expected = {
      {"empty", nlohmann::json::array()},
      {"none", nlohmann::json::object()},
      {"numbers", {-1, 0, 4294967295LL}},
      {"rows", {{{"k", 0}, {"odd", false}}, {{"k", 1}, {"odd", true}}, {{"k", 2}, {"odd", false}}}},
      {"last", false},
  };
  EXPECT_EQ(nlohmann::json::parse(json.str()), expected) << json.str();
}

}  // namespace
}  // namespace tarvel::web
