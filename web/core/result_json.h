// How an operation of the page ended, as the JSON the page's script reads: the failure as a
// number with its fields, never a text for the script to take apart.
#pragma once

#include "operations/json_writer.h"
#include "web/core/page_session.h"

namespace tarvel::web {

// Into the object open in `json`: "ok", "text" (what the page shows beside the control; '' where
// it has nothing to say) and "fault", how the exchange that failed ended ({"failure": a Failure,
// "code", "reason", "bytes": as LinkFault has them}; null when none did).
void WriteResult(JsonWriter& json, const PageResult& result);

// The result alone, as one object.
std::string ResultJson(const PageResult& result);

}  // namespace tarvel::web
