/*
 * Tests the reading of a station profile, a JSON object that tells how units are identified, which
 * ports belong to the station and which files it uses. The text is parsed together with the folder
 * that relative paths start from, and the result is either a filled StationProfile or one error
 * text. Two accepted shapes serve as the base: a usb-serial station built by UsbProfile and a
 * scanned one with fixed ports. The refusals are mostly small changes to these, so that a single
 * rule is broken at a time.
 */
#include "cli/station_profile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvel::cli {
namespace {

const std::filesystem::path kFolder = "/srv/line3";

// A usb-serial profile with every field, one member per line; `without` leaves a member out and
// `extra` adds members after "format".
std::string UsbProfile(const std::string& extra = "", const std::string& without = "") {
  // The values are raw JSON, so strings bring their own quotes and the version has none.
  const std::vector<std::pair<std::string, std::string>> members = {
      {"version", "1"},
      {"station", "\"line 3, bench A\""},
      {"unit_id", "\"usb-serial\""},
      {"port_filter", "\"usb:0403:6001\""},
      {"serial_prefix", "\"FT\""},
      {"manifest", "\"repeater-1.4.manifest.json\""},
      {"trusted_key", "\"/etc/tarvel/line.pub\""},
      {"config", "\"line.json\""},
      {"already_on_version", "\"skip\""},
      {"record", "\"records/line-3.jsonl\""},
  };
  // extra is pasted directly behind the format, so it has to begin with its own comma. To replace
  // a member, name it in without and give the new one in extra; giving it in extra alone makes a
  // duplicate, which one refusal below relies on.
  std::string text = "{\n  \"format\": \"tarvel-station\"" + extra;
  for (const auto& [key, value] : members) {
    if (key != without) {
      // The comma goes before the member, not after it, so the JSON stays valid whichever member
      // is left out.
      text += ",\n  \"" + key + "\": " + value;
    }
  }
  return text + "\n}\n";
}

TEST(StationProfileTest, ReadsEveryFieldWithPathsFromTheProfilesFolder) {
  const ParsedStationProfile parsed = ParseStationProfile(UsbProfile(), kFolder);
  ASSERT_TRUE(parsed) << parsed.error();
  const StationProfile& profile = *parsed;
  EXPECT_EQ(profile.station, "line 3, bench A");
  EXPECT_EQ(profile.unit_id, UnitIdentity::kUsbSerial);
  EXPECT_EQ(profile.port_filter, "usb:0403:6001");
  EXPECT_EQ(profile.serial_prefix, "FT");
  // Relative file names are joined to the profile's folder, so a station finds its files whatever
  // the working directory is.
  EXPECT_EQ(profile.manifest, kFolder / "repeater-1.4.manifest.json");
  EXPECT_EQ(profile.trusted_key, "/etc/tarvel/line.pub");  // absolute: kept
  EXPECT_EQ(profile.config, kFolder / "line.json");
  EXPECT_EQ(profile.record, kFolder / "records/line-3.jsonl");
  EXPECT_EQ(profile.already_on_version, OnCurrentVersion::kSkip);
  EXPECT_TRUE(profile.fixtures.empty());
}

TEST(StationProfileTest, ReadsAScannedFixtureStationThatOnlyConfigures) {
  const ParsedStationProfile parsed = ParseStationProfile(
      R"({"format": "tarvel-station", "version": 1, "station": "end of line",
          "unit_id": "scanned", "fixtures": ["/dev/ttyUSB0", "/dev/ttyUSB1"],
          "config": "line.json", "record": "out.jsonl"})",
      kFolder);
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(parsed->unit_id, UnitIdentity::kScanned);
  EXPECT_EQ(parsed->fixtures, (std::vector<std::string>{"/dev/ttyUSB0", "/dev/ttyUSB1"}));
  EXPECT_TRUE(parsed->manifest.empty());
  // The profile doesn't give this field, so skip is the default. An absent manifest is an empty
  // path, which is how a station that only configures is recognised.
  EXPECT_EQ(parsed->already_on_version, OnCurrentVersion::kSkip);
}

TEST(StationProfileTest, AlreadyOnVersionUpdateWritesAgain) {
  std::string text = UsbProfile();
  // The 6 characters are the word skip with both its quotes. The text must occur in the profile:
  // if find failed, replace would throw std::out_of_range.
  text.replace(text.find("\"skip\""), 6, "\"update\"");
  const ParsedStationProfile parsed = ParseStationProfile(text, kFolder);
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(parsed->already_on_version, OnCurrentVersion::kUpdate);
}

TEST(StationProfileTest, RefusesWithTheFieldNamed) {
  struct Case {
    std::string text;
    std::string error;
  };
  // Left without its closing brace so that a case can add its fixtures and then close the object.
  // Closed as it stands, it is refused, because a scanned station needs fixtures.
  const std::string scanned_start =
      R"({"format": "tarvel-station", "version": 1, "station": "s", "config": "c.json",
          "record": "r.jsonl", "unit_id": "scanned")";
  // The errors are parts of the message, enough to show which rule refused the text. Some rules
  // depend on other fields: usb-serial needs a port filter or serial prefix and takes no fixtures,
  // while scanned needs fixtures and takes no port filter. At least one of manifest and config
  // must be given, and trusted_key and already_on_version need a manifest. The order of checks
  // matters too: an unsupported version is reported before an unknown key.
  const std::vector<Case> cases = {
      {"{\"format\": \"tarvel-station\",\n \"version\": 1,,}", "not a JSON document (line 2)"},
      {"[1, 2]", "a station profile is one JSON object"},
      {R"({"version": 1E999999})", "not a JSON document (a number too large for any field)"},
      {R"({"format": "tarvel-config", "version": 1})", "\"format\" must be \"tarvel-station\""},
      // A newer profile is refused as newer, not for the key it added.
      {R"({"format": "tarvel-station", "version": 2, "conveyor": 1})",
       "\"version\" 2 is not read by this tarvelctl (it reads version 1)"},
      {UsbProfile(",\n  \"conveyor\": 1"), "\"conveyor\" is no field of a station profile"},
      {UsbProfile(",\n  \"station\": \"other\""), "\"station\" is given twice"},
      {UsbProfile("", "station"), "\"station\" is missing"},
      {UsbProfile("", "record"), "\"record\" is missing"},
      {UsbProfile("", "unit_id"), "\"unit_id\" is missing"},
      {UsbProfile(",\n  \"station\": 3", "station"), "\"station\" must be a string"},
      {UsbProfile(",\n  \"station\": \"\"", "station"), "\"station\" is empty"},
      {UsbProfile(",\n  \"unit_id\": \"usb\"", "unit_id"),
       "\"unit_id\": \"usb\" is neither \"usb-serial\""},
      {UsbProfile(",\n  \"already_on_version\": \"never\"", "already_on_version"),
       "\"already_on_version\": \"never\" is neither \"skip\" nor \"update\""},
      {UsbProfile(",\n  \"port_filter\": \"/dev/ttyUSB0\"", "port_filter"),
       "\"port_filter\": \"/dev/ttyUSB0\" is no port filter"},
      {UsbProfile(",\n  \"port_filter\": \"serial:FT1\"", "port_filter"),
       "\"port_filter\": \"serial:FT1\" is no port filter"},
      {R"({"format": "tarvel-station", "version": 1, "station": "s", "record": "r",
           "unit_id": "usb-serial", "config": "c"})",
       "\"port_filter\" or \"serial_prefix\" is needed"},
      {UsbProfile(",\n  \"fixtures\": [\"/dev/ttyUSB0\"]"), "\"fixtures\" belong to"},
      {scanned_start + "}", "\"fixtures\" is needed"},
      {scanned_start + R"(, "fixtures": []})", "\"fixtures\" is needed"},
      {scanned_start + R"(, "fixtures": "/dev/ttyUSB0"})", "\"fixtures\" must be a list"},
      {scanned_start + R"(, "fixtures": ["a", 2]})", "\"fixtures\" must hold port names"},
      {scanned_start + R"(, "fixtures": ["a", "a"]})", "\"fixtures\": \"a\" is given twice"},
      {scanned_start + R"(, "fixtures": ["a"], "port_filter": "usb:0403"})",
       "\"port_filter\" belongs to"},
      {R"({"format": "tarvel-station", "version": 1, "station": "s", "record": "r",
           "unit_id": "scanned", "fixtures": ["a"]})",
       "neither \"manifest\" nor \"config\" is given"},
      {R"({"format": "tarvel-station", "version": 1, "station": "s", "record": "r",
           "unit_id": "scanned", "fixtures": ["a"], "config": "c", "trusted_key": "k"})",
       "\"trusted_key\" checks the manifest's image, but no \"manifest\""},
      {R"({"format": "tarvel-station", "version": 1, "station": "s", "record": "r",
           "unit_id": "scanned", "fixtures": ["a"], "config": "c",
           "already_on_version": "skip"})",
       "\"already_on_version\" concerns the manifest's version"},
  };
  for (const Case& c : cases) {
    const ParsedStationProfile parsed = ParseStationProfile(c.text, kFolder);
    // An accepted text ends the test here, since there would be no error to read; a wrong message
    // below is only recorded, and the remaining cases still run.
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_NE(parsed.error().find(c.error), std::string::npos)
        << "wanted: " << c.error << "\ngot: " << parsed.error() << "\nfor: " << c.text;
  }
}

}  // namespace
}  // namespace tarvel::cli
