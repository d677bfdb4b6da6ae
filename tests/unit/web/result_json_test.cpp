// An operation's result as the page's script reads it, against an independent reader
// (nlohmann-json): the failure comes as its number with its fields, the text as it was.
#include "web/core/result_json.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace tarvel::web {
namespace {

TEST(ResultJson, CarriesOkTheTextAndTheFaultAsNumbersAndFields) {
  struct Case {
    PageResult result;
    // A braced list becomes a JSON object here because each element is a pair led by a string; any
    // other element would turn it into an array.
    nlohmann::json expected;
  };
  // With no fault the key stays, holding null. The last case's 5,000,000,000 bytes exceed 32 bits:
  // a count cut to that width would read 705032704.
  const Case cases[] = {
      {{}, {{"ok", true}, {"text", ""}, {"fault", nullptr}}},
      {{false, "Not connected: press Connect (or Demo) first."},
       {{"ok", false},
        {"text", "Not connected: press Connect (or Demo) first."},
        {"fault", nullptr}}},
      {{false, "Communication failure: the port has gone (unplugged?): \"EIO\".",
        LinkFault{Failure::kLineLost, 5, "Input/output error", 0}},
       {{"ok", false},
        {"text", "Communication failure: the port has gone (unplugged?): \"EIO\"."},
        {"fault",
         {{"failure", static_cast<int>(Failure::kLineLost)},
          {"code", 5},
          {"reason", "Input/output error"},
          {"bytes", 0}}}}},
      {{false, "garbled", LinkFault{Failure::kGarbled, 0, "", 5'000'000'000LL}},
       {{"ok", false},
        {"text", "garbled"},
        {"fault",
         {{"failure", static_cast<int>(Failure::kGarbled)},
          {"code", 0},
          {"reason", ""},
          {"bytes", 5'000'000'000LL}}}}},
  };
  for (const Case& c : cases) {
    const std::string json = ResultJson(c.result);
    // Comparing parsed values leaves key order and spacing free, yet a missing or extra key fails;
    // malformed text makes parse throw.
    EXPECT_EQ(nlohmann::json::parse(json), c.expected) << json;
  }
}

// WriteResult adds its keys to the object the caller has opened and leaves it open, so the caller
// must close it.
TEST(ResultJson, SitsBesideOtherFieldsOfAnObject) {
  JsonWriter json = JsonWriter::Compact();
  json.BeginObject().Key("outcome").Int(3);
  WriteResult(json, {false, "x", LinkFault{Failure::kWrongReply, 0x81, "", 0}});
  // Were the fault's nested object still open, this key would land inside it.
  json.Key("written").Bool(false).EndObject();
  const nlohmann::json read = nlohmann::json::parse(json.str());
  EXPECT_EQ(read["outcome"], 3);
  EXPECT_EQ(read["fault"]["failure"], static_cast<int>(Failure::kWrongReply));
  // 0x81 arrives as plain 129, since JSON has no hexadecimal.
  EXPECT_EQ(read["fault"]["code"], 0x81);
  EXPECT_EQ(read["written"], false);
}

}  // namespace
}  // namespace tarvel::web
