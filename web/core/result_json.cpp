/*
 * Serialises a page result, either as members of an object the caller holds open or as one
 * complete compact object.
 */
#include "web/core/result_json.h"

namespace tarvel::web {

void WriteResult(JsonWriter& json, const PageResult& result) {
  json.Key("ok").Bool(result.ok).Key("text").String(result.text).Key("fault");
  // The key "fault" is already written, so both paths must supply its value.
  if (!result.fault) {
    json.Null();
    return;
  }
  json.BeginObject()
      .Key("failure")
      .Int(static_cast<int>(result.fault->failure))
      .Key("code")
      .Int(result.fault->code)
      .Key("reason")
      .String(result.fault->reason)
      .Key("bytes")
      .Int(result.fault->bytes)
      .EndObject();
}

std::string ResultJson(const PageResult& result) {
  JsonWriter json = JsonWriter::Compact();
  json.BeginObject();
  // Closes only its nested fault object, so the outer one is ended here.
  WriteResult(json, result);
  json.EndObject();
  return json.str();
}

}  // namespace tarvel::web
