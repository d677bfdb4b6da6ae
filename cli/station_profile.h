// The station's profile: one JSON file that says what every unit on a production station gets
// and how units are found and known.
//
//   {
//     "format": "tarvel-station",
//     "version": 1,
//     "station": "line 3, bench A",
//     "unit_id": "usb-serial",
//     "port_filter": "usb:0403:6001",
//     "serial_prefix": "FT",
//     "manifest": "repeater-1.4.manifest.json",
//     "trusted_key": "line.pub",
//     "config": "line.json",
//     "already_on_version": "skip",
//     "record": "line-3.jsonl"
//   }
//
// "unit_id" says how a unit is known: "usb-serial", a repeater with its own USB serial chip,
// each adapter that appears is a unit known by its USB serial number ("port_filter", any filter
// -p takes, and "serial_prefix" choose which adapters; at least one of them); or "scanned", a
// fixture whose cable stays plugged in ("fixtures": its ports), a unit present when the repeater
// answers there and known by the id the operator types or scans. "manifest" (the image and its
// version) and "config" (a `config export` document, written code for code) are what a unit
// gets, at least one of them; "trusted_key" a minisign public key the image's signature must
// match; "already_on_version" what a unit that already runs the manifest's version gets: "skip"
// (its configuration is still written and verified) or "update" (written again). "record" is
// the JSON Lines file each unit's record is appended to. Paths are taken from the profile's
// folder.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "link/outcome.h"

namespace tarvel::cli {

inline constexpr std::string_view kStationProfileFormat = "tarvel-station";
inline constexpr int kStationProfileVersion = 1;

enum class UnitIdentity {
  kUsbSerial,  // each adapter that appears is a unit, known by its USB serial number
  kScanned,    // a fixture's port; the unit's id typed or scanned on standard input
};

enum class OnCurrentVersion {
  kSkip,    // no update; the configuration is still written and verified
  kUpdate,  // written again
};

struct StationProfile {
  std::string station;
  UnitIdentity unit_id = UnitIdentity::kUsbSerial;
  std::string port_filter;            // a -p filter ("usb:0403:6001"); empty: any adapter
  std::string serial_prefix;          // the USB serial number starts with it; empty: any
  std::vector<std::string> fixtures;  // kScanned: the fixtures' ports, as -p names them
  // Resolved against the profile's folder; empty when not given.
  std::filesystem::path manifest;
  std::filesystem::path trusted_key;
  std::filesystem::path config;
  std::filesystem::path record;
  OnCurrentVersion already_on_version = OnCurrentVersion::kSkip;
};

// The profile, or why it is refused: "line 4: \"unit_id\": \"usb\" is neither \"usb-serial\" nor
// \"scanned\"".
using ParsedStationProfile = Outcome<StationProfile, std::string>;

// Reads a profile's text; relative paths are taken from folder. Refused with the reason, naming
// the field: text that is not JSON or not one object, another format or a newer version
// (checked before the other keys), an unknown or repeated key, a missing or mistyped field, an
// empty station name, an unknown unit_id or already_on_version, a port filter -p does not take,
// ports given for the other kind of unit, no fixtures for "scanned", a fixture named twice,
// neither a manifest nor a configuration, and a trusted key without a manifest.
ParsedStationProfile ParseStationProfile(std::string_view text,
                                         const std::filesystem::path& folder);

}  // namespace tarvel::cli
