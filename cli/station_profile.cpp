/*
 * Turns a station profile's JSON text into a StationProfile or into a single reason for refusing
 * it. The text is parsed with a callback that notices repeated top-level keys; then format,
 * version, repeats and unknown keys are checked in that order, and the first fault returns at
 * once. Reader then fetches the fields and carries on after a refusal, keeping only the first, so
 * the order of the reads decides which fault is reported. Rules between fields are checked last,
 * once each field is known to be well formed. The files the paths name are not opened here.
 */
#include "cli/station_profile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>
#include <utility>

#include "cli/port_selection.h"

namespace tarvel::cli {
namespace {

using Json = nlohmann::json;

// A key missing from this list is refused as unknown before Reader sees it, so a new field has to
// be added here as well as read below.
constexpr const char* kKeys[] = {
    "format",   "version",  "station",     "unit_id", "port_filter",        "serial_prefix",
    "fixtures", "manifest", "trusted_key", "config",  "already_on_version", "record"};

std::string Quoted(std::string_view text) {
  std::string quoted(1, '"');
  quoted.append(text).push_back('"');
  return quoted;
}

// Reads the profile's members one by one; the first refusal stays.
class Reader {
 public:
  // Both arguments are held by reference and must outlive the reader.
  Reader(const Json& document, const std::filesystem::path& folder)
      : document_(document), folder_(folder) {}

  const std::string& error() const { return error_; }
  bool failed() const { return !error_.empty(); }
  // An empty error_ stands for "no refusal", so a message must not be empty.
  void Refuse(std::string message) {
    if (error_.empty()) {
      error_ = std::move(message);
    }
  }
  // True for a null or empty value too: it tells whether the key was written, not whether it holds
  // something.
  bool Has(const char* key) const { return document_.contains(key); }

  // A string member; required ones refuse when missing, every one when empty or not a string.
  std::string Text(const char* key, bool required) {
    if (!Has(key)) {
      if (required) {
        Refuse(Quoted(key) + " is missing");
      }
      return {};
    }
    const Json& value = document_.at(key);
    if (!value.is_string()) {
      Refuse(Quoted(key) + " must be a string");
      return {};
    }
    std::string text = value.get<std::string>();
    // Refusing empty strings even for optional keys means that, while nothing is refused, an empty
    // result stands for an absent key; the checks between fields rely on this.
    if (text.empty()) {
      Refuse(Quoted(key) + " is empty");
    }
    return text;
  }

  std::filesystem::path Path(const char* key, bool required) {
    const std::string text = Text(key, required);
    // Returns before the join, because folder_ / "" would give a non-empty path and an absent key
    // would look given.
    if (text.empty()) {
      return {};
    }
    const std::filesystem::path path(text);
    return path.is_absolute() ? path : folder_ / path;
  }

  std::vector<std::string> TextList(const char* key) {
    std::vector<std::string> items;
    // An absent key and an empty list both give an empty result without a refusal; the caller
    // tells them apart with Has.
    if (!Has(key)) {
      return items;
    }
    const Json& value = document_.at(key);
    if (!value.is_array()) {
      Refuse(Quoted(key) + " must be a list of ports");
      return items;
    }
    for (const Json& item : value) {
      if (!item.is_string() || item.get<std::string>().empty()) {
        Refuse(Quoted(key) + " must hold port names, each a non-empty string");
        return items;
      }
      const std::string name = item.get<std::string>();
      // RunFixtureStation starts a thread for each name, so a repeated one would put two threads
      // on the same port. Names are compared as exact text.
      if (std::find(items.begin(), items.end(), name) != items.end()) {
        Refuse(Quoted(key) + ": " + Quoted(name) + " is given twice");
        return items;
      }
      items.push_back(name);
    }
    return items;
  }

 private:
  const Json& document_;
  const std::filesystem::path& folder_;
  std::string error_;
};

}  // namespace

ParsedStationProfile ParseStationProfile(std::string_view text,
                                         const std::filesystem::path& folder) {
  // The members of the top object are counted as they come: nlohmann keeps only the last of a
  // repeated key, and a profile must not mean one thing to the eye and another to the station.
  int depth = 0;
  std::set<std::string> keys;
  std::string repeated;
  const auto note = [&](int level, Json::parse_event_t event, Json& value) {
    (void)level;
    // Arrays count as levels too, so a key seen at depth 1 belongs to the top object; in {"a":
    // {"a": 1}} the inner key comes at depth 2 and is no repeat.
    if (event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) {
      ++depth;
    } else if (event == Json::parse_event_t::object_end ||
               event == Json::parse_event_t::array_end) {
      --depth;
    } else if (event == Json::parse_event_t::key && depth == 1 &&
               !keys.insert(value.get<std::string>()).second && repeated.empty()) {
      repeated = value.get<std::string>();
    }
    // True keeps the value in the document; false would make the parser discard it.
    return true;
  };
  Json document;
  try {
    document = Json::parse(text.begin(), text.end(), note);
  } catch (const Json::parse_error& error) {
    const std::size_t at = std::min<std::size_t>(error.byte == 0 ? 0 : error.byte - 1, text.size());
    const int line =
        1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
    return FailWith("not a JSON document (line " + std::to_string(line) + ")");
  } catch (const Json::out_of_range&) {
    return FailWith("not a JSON document (a number too large for any field)");
  }
  if (!document.is_object()) {
    return FailWith("a station profile is one JSON object");
  }
  // The format and the version first, so that a newer profile is refused as newer, not for a
  // key it added.
  if (!document.contains("format") || document["format"] != kStationProfileFormat) {
    return FailWith("\"format\" must be " + Quoted(kStationProfileFormat) +
                    " (this is no station profile)");
  }
  // 1.0 is refused here, as the library holds it as a floating-point number.
  if (!document.contains("version") || !document["version"].is_number_integer()) {
    return FailWith("\"version\" must be a whole number");
  }
  if (document["version"].get<std::int64_t>() != kStationProfileVersion) {
    return FailWith("\"version\" " + document["version"].dump() +
                    " is not read by this tarvelctl (it reads version " +
                    std::to_string(kStationProfileVersion) + ")");
  }
  if (!repeated.empty()) {
    return FailWith(Quoted(repeated) + " is given twice");
  }
  for (const auto& member : document.items()) {
    if (std::find_if(std::begin(kKeys), std::end(kKeys),
                     [&](const char* key) { return member.key() == key; }) == std::end(kKeys)) {
      return FailWith(Quoted(member.key()) + " is no field of a station profile");
    }
  }

  Reader read(document, folder);
  StationProfile profile;
  profile.station = read.Text("station", true);
  const std::string unit_id = read.Text("unit_id", true);
  if (!read.failed()) {
    if (unit_id == "usb-serial") {
      profile.unit_id = UnitIdentity::kUsbSerial;
    } else if (unit_id == "scanned") {
      profile.unit_id = UnitIdentity::kScanned;
    } else {
      read.Refuse("\"unit_id\": " + Quoted(unit_id) +
                  " is neither \"usb-serial\" (known by the adapter's serial number) nor "
                  "\"scanned\" (an id typed or scanned for each unit)");
    }
  }
  profile.port_filter = read.Text("port_filter", false);
  profile.serial_prefix = read.Text("serial_prefix", false);
  profile.fixtures = read.TextList("fixtures");
  profile.manifest = read.Path("manifest", false);
  profile.trusted_key = read.Path("trusted_key", false);
  profile.config = read.Path("config", false);
  profile.record = read.Path("record", true);
  const std::string already = read.Text("already_on_version", false);
  if (already == "update") {
    profile.already_on_version = OnCurrentVersion::kUpdate;
  } else if (!already.empty() && already != "skip") {
    read.Refuse("\"already_on_version\": " + Quoted(already) +
                " is neither \"skip\" nor \"update\"");
  }
  // Stops before the checks between fields, which would otherwise take a field left empty by a
  // refusal for one not given.
  if (read.failed()) {
    return FailWith(read.error());
  }

  // A filter starting with "serial:" is refused even if IsPortFilter accepts it, since that choice
  // has a field of its own.
  if (!profile.port_filter.empty() &&
      (!IsPortFilter(profile.port_filter) || profile.port_filter.rfind("serial:", 0) == 0)) {
    read.Refuse("\"port_filter\": " + Quoted(profile.port_filter) +
                " is no port filter (usb:VID[:PID] or id:TEXT; the serial number's start goes "
                "in \"serial_prefix\")");
  }
  // With both selectors empty StationTakesPort would accept every port, so one is required.
  // "fixtures" is tested by presence, so even an empty list is refused here.
  if (profile.unit_id == UnitIdentity::kUsbSerial) {
    if (read.Has("fixtures")) {
      read.Refuse(
          "\"fixtures\" belong to \"unit_id\": \"scanned\"; a \"usb-serial\" station "
          "finds its units by \"port_filter\" and \"serial_prefix\"");
    } else if (profile.port_filter.empty() && profile.serial_prefix.empty()) {
      read.Refuse(
          "\"port_filter\" or \"serial_prefix\" is needed with \"unit_id\": "
          "\"usb-serial\", so that no other adapter is written");
    }
  } else {
    if (read.Has("port_filter") || read.Has("serial_prefix")) {
      read.Refuse(std::string("\"") + (read.Has("port_filter") ? "port_filter" : "serial_prefix") +
                  "\" belongs to \"unit_id\": \"usb-serial\"; a \"scanned\" station names its "
                  "\"fixtures\"");
    } else if (profile.fixtures.empty()) {
      read.Refuse(
          "\"fixtures\" is needed with \"unit_id\": \"scanned\": the ports of the "
          "fixtures");
    }
  }
  if (profile.manifest.empty() && profile.config.empty()) {
    read.Refuse("neither \"manifest\" nor \"config\" is given: a unit would get nothing");
  }
  if (!profile.trusted_key.empty() && profile.manifest.empty()) {
    read.Refuse("\"trusted_key\" checks the manifest's image, but no \"manifest\" is given");
  }
  // Tested by presence because the field defaults to kSkip and so cannot show whether the key was
  // given.
  if (read.Has("already_on_version") && profile.manifest.empty()) {
    read.Refuse(
        "\"already_on_version\" concerns the manifest's version, but no \"manifest\" is "
        "given");
  }
  if (read.failed()) {
    return FailWith(read.error());
  }
  return profile;
}

}  // namespace tarvel::cli
