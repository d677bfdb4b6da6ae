/*
 * Writes a firmware image into one or more repeaters, asking first unless told not to, and records
 * the result where that is wanted. UpdateAction chooses the image, makes the checks that need no
 * open port, settles the question and packs it all into one UpdateRequest, which the work on each
 * port then shares. RunUpdate carries out the checked update on a single port, ends the progress
 * display, appends the record and then has ReportCheckedUpdate turn the outcome into output and an
 * exit status. The order matters: the record is written before the outcome is shown, and with
 * several ports the question is answered before any of them is written.
 */
#include "cli/cmd_update.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <istream>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "cli/interrupt.h"
#include "cli/port_runner.h"
#include "cli/progress_display.h"
#include "cli/report.h"
#include "cli/subcommands.h"
#include "cli/terminal.h"
#include "cli/update_image.h"
#include "device/commands.h"
#include "device/crc16.h"
#include "device/firmware_image.h"
#include "device/version_text.h"
#include "operations/checked_update.h"
#include "operations/fault_text.h"
#include "operations/json_writer.h"
#include "operations/number_text.h"
#include "operations/trace_record.h"
#include "operations/update_text.h"

namespace tarvel::cli {
namespace {

// The parser fills these fields except image_given, which the callback sets from the number of
// times --image occurred. UpdateAction passes image_path on only when that flag is set, so an
// empty name is treated as a choice and not as a missing option.
struct UpdateOptions {
  std::string image_path;
  bool image_given = false;  // --image, even with an empty name
  bool yes = false;
  bool dry_run = false;
  bool force = false;  // write a file that does not look like a raw image
  std::string expect_version;
  std::string manifest_path;
  std::string trusted_key_path;
  bool allow_downgrade = false;
  RecordOptions record;
};

// "/dev/ttyUSB0 runs version 1.3; image 13,597 bytes, CRC 0xA30E".
std::string BeforeUpdateLine(const CommandContext& context, const FirmwareVersion& version,
                             std::span<const std::uint8_t> image) {
  return context.port + " runs version " + VersionNumberText(version) + "; image " +
         ByteCount(static_cast<std::int64_t>(image.size())) + ", CRC " + Crc16Text(Crc16(image));
}

// For a planned update only, which is why dry_run and written are constants in the JSON. The plain
// form takes the size and the CRC from image_text; the JSON form computes them from the bytes.
std::string DryRunReport(const CommandContext& context, const std::string& version,
                         const std::string& image_text, std::span<const std::uint8_t> image) {
  if (!context.json) {
    return "Dry run: the repeater runs " + version + "; " + image_text +
           " would be written, nothing written.\n";
  }
  JsonWriter out;
  out.BeginObject()
      .Key("port")
      .String(context.port)
      .Key("version")
      .String(version)
      .Key("image_bytes")
      .Int(static_cast<std::int64_t>(image.size()))
      .Key("crc")
      .String(Crc16Text(Crc16(image)))
      .Key("dry_run")
      .Bool(true)
      .Key("written")
      .Bool(false)
      .EndObject();
  return out.str() + "\n";
}

// A unit that the manifest's version leaves alone: already on it (success), or on a newer one
// (refused unless --allow-downgrade).
int SkipReport(const CommandContext& context, const CheckedUpdateResult& result) {
  // The function serves two outcomes, and whatever is not a skip is treated as a refused
  // downgrade. Both versions are dereferenced below without a test, so a result that lacks either
  // must not be passed in.
  const bool skipped = result.outcome == CheckedUpdateOutcome::kSkipped;
  // A refused downgrade in JSON mode gives both this document, with "refused" in place of
  // "skipped", and the failure message at the end. In plain mode a refusal prints nothing on
  // standard output.
  if (context.json) {
    JsonWriter out;
    out.BeginObject()
        .Key("port")
        .String(context.port)
        .Key("version_before")
        .String(VersionNumberText(*result.version_before))
        .Key("image_version")
        .String(VersionNumberText(*result.expected_version))
        .Key("written")
        .Bool(false)
        .Key(skipped ? "skipped" : "refused")
        .Bool(true)
        .EndObject();
    context.out << out.str() << '\n' << std::flush;
  } else if (skipped) {
    context.out << SkippedText(context.port, result, CommandLineUpdateWords()) << '\n'
                << std::flush;
  }
  if (skipped) {
    return kExitSuccess;
  }
  return Fail(context, kExitUsageError,
              DowngradeText(context.port, result, CommandLineUpdateWords()));
}

// What the update's report on standard output shows of a checked update that wrote something.
UpdateSummary SummaryOf(const std::string& port, const CheckedUpdateResult& result) {
  UpdateSummary summary;
  summary.port = port;
  // A result without a transfer is summed up as complete; the fault and the versions below still
  // tell what went wrong around it.
  summary.outcome = result.transfer ? result.transfer->outcome : UpdateOutcome::kComplete;
  summary.fault = result.fault;
  summary.image_bytes = result.image_bytes;
  summary.crc = result.crc;
  summary.acknowledged_bytes = result.acknowledged_bytes();
  summary.seconds = std::chrono::duration<double>(result.transfer_time).count();
  if (result.version_before) {
    summary.version_before = VersionNumberText(*result.version_before);
  }
  if (result.version_after) {
    summary.version_after = VersionNumberText(*result.version_after);
  }
  // Left out when the image was not written, so the report does not hold a version against a unit
  // that never got the image.
  if (result.expected_version && result.written()) {
    summary.expected_version = VersionNumberText(*result.expected_version);
  }
  return summary;
}

// Takes the answer by value because it is changed in place. "YES " becomes "yes" and is accepted;
// an empty line, a leading space or any other word counts as no.
bool IsYes(std::string answer) {
  // The character goes through unsigned char because tolower is undefined for negative values,
  // which a plain char can have for bytes outside ASCII. The same holds for isspace below.
  std::transform(answer.begin(), answer.end(), answer.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Trailing white space includes the carriage return that a line ended by CR LF leaves behind
  // after getline.
  while (!answer.empty() && std::isspace(static_cast<unsigned char>(answer.back()))) {
    answer.pop_back();
  }
  return answer == "y" || answer == "yes";
}

// Everything that can be refused is refused before the port is opened: the image, and a question
// that nobody could answer.
int UpdateAction(const Tool& tool, const UpdateOptions& options) {
  const CommandContext context = tool.Context();
  ImageChoice choice;
  // Without --image the path stays unset, which is different from an empty path.
  if (options.image_given) {
    choice.path = options.image_path;
  }
  choice.manifest_path = options.manifest_path;
  choice.trusted_key_path = options.trusted_key_path;
  choice.expect_version = options.expect_version;
  choice.force = options.force;
  const ImageChoiceResult chosen = ChooseImage(choice, CommandLineUpdateWords());
  if (!chosen) {
    return Fail(context, kExitUsageError, chosen.error().text);
  }
  UpdateRequest request;
  // The request keeps its own copy of the image, and image_text below refers into that copy. The
  // request therefore has to stay in place until the last port is done.
  request.image = *chosen;
  request.force = options.force;
  request.allow_downgrade = options.allow_downgrade;
  request.record = options.record;
  request.tool = &tool;
  // Comes before the ports are resolved, so that no repeater is written when its record could not
  // be kept.
  if (const Outcome<Done, std::string> appendable = CheckRecordFile(options.record); !appendable) {
    return Fail(context, kExitUsageError, appendable.error());
  }
  // Resolved once and used for both passes below, so the ports named in the question are the ports
  // that get written.
  const PortNames ports = ResolvePorts(tool);
  if (!ports) {
    return ports.error().exit_status;
  }
  // A dry run writes nothing, so it needs no consent and also works without a terminal.
  const bool ask = !options.yes && !options.dry_run;
  if (ask && !StandardInputIsTerminal()) {
    return Fail(context, kExitUsageError, "not interactive: pass --yes");
  }
  const std::string& image_text = request.image.text;
  request.dry_run = options.dry_run;
  // The question is asked from inside the update, through this callback, so there is no gap
  // between reading the version and writing in which the unit could be exchanged unnoticed.
  if (ask && ports->size() == 1) {
    // One port: asked once its version is known, on the connection that then writes.
    request.confirm = [&tool, &image_text](const CommandContext& port_context,
                                           const FirmwareVersion& version) {
      return Confirm(port_context.err,
                     "repeater on " + port_context.port + " runs " + VersionNumberText(version) +
                         "; write " + image_text + "?",
                     tool.in);
    };
  } else if (ask) {
    // Several ports: every version is read first, then one question for all of them, since the
    // workers must not read answers at the same time.
    std::mutex versions_mutex;
    // Filled from the ports' workers under the mutex, then read after RunOnEachPort has returned,
    // when the lock is no longer needed.
    std::map<std::string, std::string> versions;
    // A copy, so that turning JSON off for this first pass leaves the update itself in the form
    // that was asked for. Otherwise a failed read could add output of its own to the JSON.
    Tool reading = tool;
    reading.json = false;
    const int read_status =
        RunOnEachPort(reading, ports, [&](const CommandContext& port_context, SerialPort& port) {
          const Outcome<FirmwareVersion> now = ReadFirmwareVersion(port);
          if (!now) {
            return CommunicationFailure(port_context,
                                        "no valid reply to the version request; nothing was sent",
                                        now.fault());
          }
          // Taken after the exchange with the repeater, so a slow port does not hold up the
          // others.
          const std::lock_guard<std::mutex> lock(versions_mutex);
          versions[port_context.port] = VersionNumberText(*now);
          return kExitSuccess;
        });
    // Stops before the question if the pass did not succeed. Nothing has been sent to any port by
    // then but the version request.
    if (read_status != kExitSuccess) {
      return read_status;
    }
    std::string repeaters;
    // Goes by the list of ports and not by the map, so the question names them in the order of the
    // list: "repeaters: A runs 1.3, B runs 1.2; write ...". The lookup needs each name to equal
    // the port name in that port's context.
    for (const std::string& name : *ports) {
      repeaters += (repeaters.empty() ? "" : ", ") + name + " runs " + versions[name];
    }
    const std::string question = "repeaters: " + repeaters + "; write " + image_text + "?";
    if (!Confirm(context.err, question, tool.in)) {
      return Fail(context, kExitUsageError, "update not confirmed; nothing was sent");
    }
  }
  // Set for all cases, so the update on each port can be stopped by Ctrl-C. After the joint
  // question request.confirm stays empty, and RunUpdate does not ask again.
  request.stop_requested = InterruptRequested;
  // The request is shared by reference among all ports and must not be changed from here on;
  // RunUpdate takes it as const.
  return RunOnEachPort(tool, ports, [&](const CommandContext& port_context, SerialPort& port) {
    return RunUpdate(port_context, port, request);
  });
}

}  // namespace

// The carried image is named by its version, and path is then ignored; any other image is named by
// its path. A file a.bin gives a text such as "image a.bin (13,597 bytes, CRC 0xA30E)".
std::string ImageText(bool carried, std::string_view path, std::span<const std::uint8_t> image) {
  const std::string name =
      carried ? "image v" + VersionNumberText({kFirmwareImageMajor, kFirmwareImageMinor})
              : "image " + std::string(path);
  return name + " (" + ByteCount(static_cast<std::int64_t>(image.size())) + ", CRC " +
         Crc16Text(Crc16(image)) + ")";
}

// The question goes to the error stream, which keeps standard output free for the report. At the
// end of the input getline leaves the answer empty, and that counts as no.
bool Confirm(std::ostream& err, std::string_view question, std::istream& in) {
  err << question << " [y/N] " << std::flush;
  std::string answer;
  std::getline(in, answer);
  return IsYes(answer);
}

// Handles one port from the version check to the exit status. It may run for several ports with
// the same request, so what changes during an update is kept in locals.
int RunUpdate(const CommandContext& context, SerialPort& port, const UpdateRequest& request) {
  CheckedUpdateOptions options =
      CheckedOptionsFor(request.image.ToWrite(),
                        SwitchChoices(request.force, request.dry_run, request.allow_downgrade));
  // When the request has no question attached, as with --yes or after a joint question for several
  // ports, this prints what is about to be written and agrees. It captures both arguments by
  // reference, which is sound because options does not outlive the call.
  options.confirm = [&context, &request](const FirmwareVersion& before) {
    if (request.confirm) {
      return request.confirm(context, before);
    }
    Note(context, BeforeUpdateLine(context, before, request.image.bytes));
    return true;
  };
  // A row of several ports' board names its port; a line of its own needs no name.
  const std::string label = context.progress.draw_row ? context.port : std::string("Writing");
  ProgressDisplay progress(context.err, context.progress, label, std::chrono::steady_clock::now,
                           request.stop_requested);
  std::optional<TraceRecord> record;
  // A request without a tool gets no record, even if one is wanted, since BeginRecord needs the
  // tool.
  if (request.record.wanted() && request.tool != nullptr) {
    record = BeginRecord(*request.tool, request.record, context.port, "update");
  }
  const CheckedUpdateResult result = RunCheckedUpdate(port, options, progress);
  // The display is ended before anything else is printed, so that the messages below do not run
  // into its line.
  progress.Finish();
  // On the disk before the outcome is shown; a dry run changes nothing and records nothing.
  int record_status = kExitSuccess;
  if (record && result.outcome != CheckedUpdateOutcome::kPlanned) {
    // The version in the record is the manifest's if there is one, otherwise the version expected
    // of the image, which may be absent too.
    record->image =
        RecordImage{request.image.name, static_cast<std::int64_t>(request.image.bytes.size()),
                    request.image.sha256,
                    request.image.manifest ? std::optional(request.image.manifest->version)
                                           : request.image.expected_version};
    RecordUpdate(result, *record);
    record_status = FinishRecord(context, request.record, *record);
  }
  // The outcome is reported even if the record could not be written, because the repeater may have
  // been changed all the same.
  const int status = ReportCheckedUpdate(context, request, result);
  // The numerically higher status wins, so a record that failed is not hidden by an update that
  // succeeded. The exit codes' numeric order therefore matters here.
  return std::max(status, record_status);
}

// Works in two steps. The first switch deals with the outcomes that end before anything is
// written, and each of them returns with a message of its own. The remaining outcomes share the
// report on standard output, after which the second switch adds the explanation and picks the exit
// status.
int ReportCheckedUpdate(const CommandContext& context, const UpdateRequest& request,
                        const CheckedUpdateResult& result) {
  switch (result.outcome) {
    case CheckedUpdateOutcome::kImageRefused:
      return Fail(context, kExitUsageError,
                  RefusalText("the image", result.image.error(), CommandLineUpdateWords()));
    case CheckedUpdateOutcome::kVersionBeforeFailed:
      // Ctrl-C during the version request shows up as a failed read, so it is told apart here and
      // gets the status for an interruption, not for a communication failure.
      if (result.fault.failure == Failure::kStopped) {
        return Fail(context, kExitInterrupted, "interrupted; nothing was sent");
      }
      return CommunicationFailure(
          context, "no valid reply to the version request; nothing was sent", result.fault);
    case CheckedUpdateOutcome::kPlanned:
      // The version can be dereferenced because a planned outcome means that the repeater was
      // asked and answered.
      context.out << DryRunReport(context, VersionNumberText(*result.version_before),
                                  request.image.text, request.image.bytes);
      return kExitSuccess;
    case CheckedUpdateOutcome::kDeclined:
      return Fail(context, kExitUsageError, "update not confirmed; nothing was sent");
    case CheckedUpdateOutcome::kSkipped:
    case CheckedUpdateOutcome::kDowngradeRefused:
      return SkipReport(context, result);
    default:
      break;
  }
  context.out << UpdateReport(SummaryOf(context.port, result), context.json) << std::flush;
  // The JSON document above already tells scripts the outcome; the lines explain it to people.
  switch (result.outcome) {
    case CheckedUpdateOutcome::kTransferFailed:
    case CheckedUpdateOutcome::kStopped: {
      // Advice on the fault is given for a transfer that failed by itself; whoever stopped it on
      // purpose needs none.
      const std::string advice = result.outcome == CheckedUpdateOutcome::kTransferFailed
                                     ? FaultAdvice(result.fault, context.port)
                                     : std::string();
      context.err << "tarvelctl: " << CheckedUpdateText(result)
                  << (advice.empty() ? "" : " " + advice) << '\n'
                  << std::flush;
      // An interruption can arrive in two ways, as the outcome or as the fault behind a failed
      // transfer. Both must give the same exit status.
      return result.outcome == CheckedUpdateOutcome::kStopped ||
                     result.fault.failure == Failure::kStopped
                 ? kExitInterrupted
                 : kExitCommunicationFailure;
    }
    case CheckedUpdateOutcome::kVersionAfterFailed:
      // Without an expected version the missing reply is just a warning. With one, the version had
      // to be confirmed, so the line is worded as an error. The status below follows
      // result.succeeded().
      context.err << "tarvelctl: " << (result.expected_version ? "" : "warning: ") << context.port
                  << ": " << VersionAfterText(result) << '\n'
                  << std::flush;
      if (result.fault.failure == Failure::kStopped) {
        return kExitInterrupted;
      }
      return result.succeeded() ? kExitSuccess : kExitCommunicationFailure;
    case CheckedUpdateOutcome::kWrongVersionAfter:
      // In JSON mode the report above already holds the version. The error line that follows is
      // printed in both modes.
      if (!context.json) {
        Note(context,
             context.port + " now runs version " + VersionNumberText(*result.version_after));
      }
      context.err << "tarvelctl: " << VersionAfterText(result) << '\n' << std::flush;
      return kExitCommunicationFailure;
    default:
      // Reached by the outcomes not listed above, and it dereferences version_after. An outcome
      // added later that can lack this version needs a case of its own, or it would also be
      // reported as a success.
      if (!context.json) {
        Note(context,
             context.port + " now runs version " + VersionNumberText(*result.version_after));
      }
      return kExitSuccess;
  }
}

void SetupUpdateCommand(CLI::App& app, Tool& tool) {
  // Shared with the callback, which runs after this function has returned. The image option is
  // captured as a plain pointer for the same use; the parser owns it.
  auto options = std::make_shared<UpdateOptions>();
  CLI::App* update = app.add_subcommand("update", "write a firmware image into the repeater");
  CLI::Option* image = update->add_option("--image", options->image_path,
                                          "image file (default: the carried v1.3 image)");
  update->add_flag("-y,--yes", options->yes, "do not ask for confirmation");
  update->add_flag("-n,--dry-run", options->dry_run,
                   "read the repeater's version, show what would be written, write nothing");
  update->add_flag("--force", options->force,
                   "write a file that does not look like a raw firmware image, or a manifest's "
                   "image into a unit that already runs its version");
  update->add_option("--expect-version", options->expect_version,
                     "read the version afterwards and fail unless it is X.Y");
  update
      ->add_option("--manifest", options->manifest_path,
                   "the image's manifest (image manifest): the image beside it, checked "
                   "against its SHA-256 before anything is sent; a unit on its version is "
                   "skipped, the version after must be its")
      ->type_name("FILE");
  update
      ->add_option("--trusted-key", options->trusted_key_path,
                   "a minisign public key: the image must carry a good signature by it in "
                   "IMAGE.minisig, naming the manifest's version in its trusted comment")
      ->type_name("FILE");
  update->add_flag("--allow-downgrade", options->allow_downgrade,
                   "write a manifest's image older than the version the unit runs");
  AddRecordOptions(*update, options->record);
  update->callback([&tool, options, image] {
    // Counting the occurrences tells --image with an empty name from no --image at all, which the
    // path alone cannot show. It has to be set before UpdateAction reads it.
    options->image_given = image->count() > 0;
    tool.exit_status = UpdateAction(tool, *options);
  });
}

}  // namespace tarvel::cli
