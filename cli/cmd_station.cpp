// tarvelctl station PROFILE: a production station that takes unit after unit, as the profile
// says (cli/station_profile.h), shows them on a board and records each one.
#include <CLI/CLI.hpp>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "cli/command_context.h"
#include "cli/config_document.h"
#include "cli/file_text.h"
#include "cli/interrupt.h"
#include "cli/record_options.h"
#include "cli/station_board.h"
#include "cli/station_profile.h"
#include "cli/station_run.h"
#include "cli/subcommands.h"
#include "cli/tool.h"
#include "cli/update_image.h"
#include "operations/record_file.h"
#include "operations/trace_record.h"
#include "timing/bit_rate_table.h"

namespace tarvel::cli {
namespace {

// units stays 0 when --units is not given and is handed to the run as its max_units. The option's
// check refuses a negative number.
struct StationOptions {
  std::string profile_path;
  int units = 0;
};

// The profile's fields, where the image's refusals name what to change: no option writes a
// file of another kind or an older image at a station.
UpdateWords StationProfileWords() {
  // Both image and manifest point at the "manifest" field, because the profile names its image
  // through the manifest and StationAction sets no image path of its own.
  return {.force = "",
          .allow_downgrade = "",
          .manifest = "\"manifest\"",
          .trusted_key = "\"trusted_key\"",
          .image = "\"manifest\"",
          .expect_version = ""};
}

// The unit's traceability record: the same line `update --record` writes.
TraceRecord RecordOf(const UnitReport& report, const std::string& station,
                     const std::optional<ChosenImage>& image) {
  TraceRecord record;
  // Filled by position: the serial number, the port, the by-id name and the id have to stay in the
  // order in which the record's unit declares them.
  record.unit = {report.serial_number, report.port, report.by_id, report.id};
  record.station = station;
  record.command = "station";
  record.start = report.start;
  record.end = report.end;
  // A station whose profile names no manifest has no image, and its records then carry none. With
  // one, the version comes from the manifest and is left unset if the image has no manifest.
  if (image) {
    record.image =
        RecordImage{image->name, static_cast<std::int64_t>(image->bytes.size()), image->sha256,
                    image->manifest ? std::optional(image->manifest->version) : std::nullopt};
  }
  RecordStationUnit(report.result, record);
  return record;
}

// Reads and checks what the profile refers to in turn: the profile, the image, the configuration,
// the record file. A refusal at any of these steps ends with a usage error before the run starts,
// so a fault in the set-up does not show up halfway through a batch of units.
int StationAction(const Tool& tool, const StationOptions& options) {
  const CommandContext context = tool.Context();
  const Outcome<std::string, std::string> text =
      ReadTextFile("station profile", options.profile_path);
  if (!text) {
    return Fail(context, kExitUsageError, text.error());
  }
  // Made absolute first, because the parent of a bare file name such as line.json is an empty
  // path. Started in /srv/a, that name gives /srv/a as the folder.
  const std::filesystem::path folder =
      std::filesystem::absolute(options.profile_path).parent_path();
  ParsedStationProfile parsed = ParseStationProfile(*text, folder);
  if (!parsed) {
    return Fail(context, kExitUsageError, options.profile_path + ": " + parsed.error());
  }
  // A reference into parsed, not a copy: parsed has to live until the run is over, since the run
  // and the record callback read the profile too.
  const StationProfile& profile = *parsed;
  // Starts empty and takes the image and the configuration independently of each other. A part the
  // profile does not name keeps its default.
  StationUnitPlan plan;
  std::optional<ChosenImage> image;
  if (!profile.manifest.empty()) {
    ImageChoice choice;
    choice.manifest_path = profile.manifest.string();
    choice.trusted_key_path = profile.trusted_key.string();
    ImageChoiceResult chosen = ChooseImage(choice, StationProfileWords());
    if (!chosen) {
      return Fail(context, kExitUsageError, chosen.error().text);
    }
    // Moved out of this block because the record callback needs the image for each unit. From here
    // on the plan must be filled from image, as chosen has been moved from.
    image = std::move(*chosen);
    plan.image = image->bytes;
    plan.manifest = image->manifest;
    plan.image_sha256 = image->sha256;
    plan.update_when_current = profile.already_on_version == OnCurrentVersion::kUpdate;
  }
  // Parsed once, before the first unit, so a mistake in the configuration is reported with its
  // file name and not met at a unit.
  if (!profile.config.empty()) {
    const Outcome<std::string, std::string> config_text =
        ReadTextFile("configuration file", profile.config.string());
    if (!config_text) {
      return Fail(context, kExitUsageError, config_text.error());
    }
    const ParsedConfigDocument config = ParseConfigDocument(*config_text, ComputeBitRateTable());
    if (!config) {
      return Fail(context, kExitUsageError,
                  DocumentProblemText(profile.config.string(), config.error()));
    }
    plan.config = config->config;
  }

  // Nothing a unit gets may go unrecorded: a record file that cannot be appended to is refused
  // before any unit is taken.
  const std::string record_path = profile.record.string();
  if (const Outcome<Done, std::string> appendable =
          CheckRecordFile(RecordOptions{record_path, profile.station});
      !appendable) {
    return Fail(context, kExitUsageError,
                options.profile_path + ": \"record\": " + appendable.error());
  }

  // Needed for its lifetime alone. It must stay a named object: a temporary would be destroyed at
  // the end of the statement, and the run, which asks InterruptCount, would go on without it.
  const InterruptWatch watch;
  StationBoard board(tool.err, tool.err_columns, profile.station);
  // The run borrows the plan, the board and the other locals through references and through the
  // record callback, so it must not outlive this function. The callback hands a failed append back
  // as an error and leaves it to the run to decide what follows.
  StationRun run{
      .profile = profile,
      .plan = plan,
      .record = [&](const UnitReport& report) -> Outcome<Done, std::string> {
        const Outcome<RecordAppended, std::string> appended =
            AppendRecordLine(record_path, RecordLine(RecordOf(report, profile.station, image)));
        if (!appended) {
          return FailWith(appended.error());
        }
        // The new record has been appended at this point; the message merely tells the operator
        // that the line before it is incomplete.
        if (appended->closed_torn_line) {
          board.Say("warning: " + record_path +
                    " ended in a torn line (a write cut off); it was closed before this record");
        }
        return Done{};
      },
      .board = board,
      .ids = tool.in,
      .list_ports = tool.list_ports,
      .max_units = options.units,
      .interrupts = InterruptCount,
  };
  // Units told apart by their USB serial number go to the USB loop; any other identity goes to the
  // fixture loop. Both take the same run.
  const int status =
      profile.unit_id == UnitIdentity::kUsbSerial ? RunUsbStation(run) : RunFixtureStation(run);
  // Said whatever the status is, so the operator also learns where the records are after an
  // interrupted or failed run.
  board.Say("records in " + record_path);
  return status;
}

}  // namespace

void SetupStationCommand(CLI::App& app, Tool& tool) {
  // Shared with the callback, because the options are filled during parsing, after this function
  // has returned.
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
