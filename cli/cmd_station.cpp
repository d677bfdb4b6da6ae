// tarvelctl station PROFILE: a production station that takes unit after unit, as the profile
// says (cli/station_profile.h), shows them on a board and records each one.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/command_context.h"
#include "cli/config_document.h"
#include "cli/file_text.h"
#include "cli/image_file.h"
#include "cli/interrupt.h"
#include "cli/json_writer.h"
#include "cli/station_board.h"
#include "cli/station_profile.h"
#include "cli/station_run.h"
#include "cli/subcommands.h"
#include "cli/tool.h"
#include "device/display_text.h"
#include "operations/checked_update.h"
#include "timing/bit_rate_table.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace tarvel::cli {
namespace {

struct StationOptions {
  std::string profile_path;
  int units = 0;
};

// What the manifest says of the image, and the image.
struct StationImage {
  std::vector<std::uint8_t> bytes;
  FirmwareVersion version;
  std::string name;
};

// The manifest's image and version. (The manifest's digest and the image's signature are
// checked by the manifest reader of the update once it is in; until then a trusted key is
// refused rather than ignored.)
Checked<StationImage> LoadManifestImage(const StationProfile& profile) {
  Checked<StationImage> loaded;
  const Checked<std::string> text = ReadTextFile("manifest", profile.manifest.string());
  if (!text.value) {
    loaded.error = text.error;
    return loaded;
  }
  const std::string where = profile.manifest.string() + ": ";
  const nlohmann::json manifest = nlohmann::json::parse(*text.value, nullptr, false);
  if (!manifest.is_object() || !manifest.contains("image") || !manifest["image"].is_string() ||
      !manifest.contains("version") || !manifest["version"].is_string()) {
    loaded.error = where + "no manifest (\"image\" and \"version\" are needed)";
    return loaded;
  }
  const std::optional<FirmwareVersion> version =
      ParseVersionText(manifest["version"].get<std::string>());
  if (!version) {
    loaded.error = where + "\"version\" is not X.Y";
    return loaded;
  }
  const std::filesystem::path image =
      profile.manifest.parent_path() / manifest["image"].get<std::string>();
  Checked<std::vector<std::uint8_t>> bytes = ReadImageFile(image.string());
  if (!bytes.value) {
    loaded.error = bytes.error;
    return loaded;
  }
  if (const ImageAcceptance accepted = AcceptImage(*bytes.value, false); !accepted.accepted()) {
    loaded.error = image.string() + ": " + accepted.problem;
    return loaded;
  }
  loaded.value = StationImage{std::move(*bytes.value), *version, image.filename().string()};
  return loaded;
}

std::string IsoUtc(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm utc{};
#ifdef _WIN32
  gmtime_s(&utc, &seconds);
#else
  gmtime_r(&seconds, &utc);
#endif
  char text[64];
  const long millis = static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count() %
      1000);
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03ldZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, millis);
  return text;
}

JsonWriter& Version(JsonWriter& out, const std::optional<FirmwareVersion>& version) {
  return version ? out.String(VersionNumberText(*version)) : out.Null();
}

JsonWriter& Config(JsonWriter& out, const std::optional<RepeaterConfig>& config) {
  if (!config) {
    return out.Null();
  }
  std::string document = ConfigDocumentText(*config);
  return out.Raw(nlohmann::json::parse(document).dump());
}

// The unit's record as one JSON line.
std::string RecordLineOf(const UnitReport& report, const std::string& station,
                         const std::optional<StationImage>& image) {
  const StationUnitResult& result = report.result;
  JsonWriter out;
  out.BeginObject().Key("unit").BeginObject();
  out.Key("serial_number").String(report.serial_number);
  out.Key("id").String(report.id).Key("port").String(report.port);
  out.Key("by_id").String(report.by_id).EndObject();
  out.Key("station").String(station).Key("command").String("station");
  out.Key("start").String(IsoUtc(report.start)).Key("end").String(IsoUtc(report.end));
  Version(out.Key("firmware_before"), result.version_before);
  Version(out.Key("firmware_after"), result.version_after);
  out.Key("image");
  if (image) {
    out.BeginObject()
        .Key("name")
        .String(image->name)
        .Key("size")
        .Int(static_cast<std::int64_t>(image->bytes.size()));
    out.Key("version").String(VersionNumberText(image->version)).EndObject();
  } else {
    out.Null();
  }
  Config(out.Key("config_before"), result.config_before);
  Config(out.Key("config_after"), result.config_after);
  out.Key("outcome").BeginObject().Key("code").String(UnitOutcomeName(result.outcome));
  out.Key("reason").String(result.code).Key("text").String(result.reason).EndObject();
  out.Key("durations_ms").BeginObject();
  out.Key("version").Int(result.version_time.count()).Key("update").Int(result.update_time.count());
  out.Key("config").Int(result.config_time.count()).Key("total").Int(result.total_time.count());
  out.EndObject().EndObject();
  return out.str() + "\n";
}

// One append of the whole line, on the disk before the unit's outcome is shown.
std::optional<std::string> AppendLine(const std::string& path, const std::string& line) {
  std::FILE* file = std::fopen(path.c_str(), "ab");
  if (file == nullptr) {
    return "cannot open " + path;
  }
  const bool written =
      std::fwrite(line.data(), 1, line.size(), file) == line.size() && std::fflush(file) == 0;
#ifdef _WIN32
  const bool synced = ::_commit(::_fileno(file)) == 0;
#else
  const bool synced = ::fsync(::fileno(file)) == 0;
#endif
  const bool closed = std::fclose(file) == 0;
  if (!written || !synced || !closed) {
    return "cannot write " + path;
  }
  return std::nullopt;
}

int StationAction(const Tool& tool, const StationOptions& options) {
  const CommandContext context = tool.Context();
  const Checked<std::string> text = ReadTextFile("station profile", options.profile_path);
  if (!text.value) {
    return Fail(context, kExitUsageError, text.error);
  }
  const std::filesystem::path folder =
      std::filesystem::absolute(options.profile_path).parent_path();
  ParsedStationProfile parsed = ParseStationProfile(*text.value, folder);
  if (!parsed.profile) {
    return Fail(context, kExitUsageError, options.profile_path + ": " + parsed.error);
  }
  const StationProfile& profile = *parsed.profile;
  if (!profile.trusted_key.empty()) {
    return Fail(context, kExitUsageError,
                options.profile_path +
                    ": \"trusted_key\": signatures are not checked by this "
                    "tarvelctl yet; nothing was written");
  }
  StationUnitPlan plan;
  std::optional<StationImage> image;
  if (!profile.manifest.empty()) {
    Checked<StationImage> loaded = LoadManifestImage(profile);
    if (!loaded.value) {
      return Fail(context, kExitUsageError, loaded.error);
    }
    image = std::move(*loaded.value);
    plan.image = image->bytes;
    plan.image_version = image->version;
    plan.update_when_current = profile.already_on_version == OnCurrentVersion::kUpdate;
  }
  if (!profile.config.empty()) {
    const Checked<std::string> config_text =
        ReadTextFile("configuration file", profile.config.string());
    if (!config_text.value) {
      return Fail(context, kExitUsageError, config_text.error);
    }
    const ParsedConfigDocument config =
        ParseConfigDocument(*config_text.value, ComputeBitRateTable());
    if (!config.config) {
      return Fail(context, kExitUsageError,
                  profile.config.string() +
                      (config.error_line > 0 ? ":" + std::to_string(config.error_line) : "") +
                      ": " + config.error);
    }
    plan.config = *config.config;
  }

  const InterruptWatch watch;
  StationBoard board(tool.err, tool.err_columns, profile.station);
  std::mutex record_mutex;
  const std::string record_path = profile.record.string();
  StationRun run{
      .profile = profile,
      .plan = plan,
      .record =
          [&](const UnitReport& report) {
            const std::lock_guard<std::mutex> lock(record_mutex);
            return AppendLine(record_path, RecordLineOf(report, profile.station, image));
          },
      .board = board,
      .ids = tool.in,
      .list_ports = tool.list_ports,
      .max_units = options.units,
      .interrupts = InterruptCount,
  };
  const int status =
      profile.unit_id == UnitIdentity::kUsbSerial ? RunUsbStation(run) : RunFixtureStation(run);
  board.Say("records in " + record_path);
  return status;
}

}  // namespace

void SetupStationCommand(CLI::App& app, Tool& tool) {
  auto options = std::make_shared<StationOptions>();
  CLI::App* station = app.add_subcommand(
      "station",
      "a production station: every unit that appears gets the profile's image and "
      "configuration, shown on a board and recorded");
  station->add_option("PROFILE", options->profile_path, "the station profile (JSON)")->required();
  station
      ->add_option("--units", options->units, "end after this many units (default: until Ctrl-C)")
      ->check(CLI::NonNegativeNumber);
  station->callback([&tool, options] { tool.exit_status = StationAction(tool, *options); });
}

}  // namespace tarvel::cli
