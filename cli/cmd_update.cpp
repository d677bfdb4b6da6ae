#include "cli/cmd_update.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cli/image_file.h"
#include "cli/interrupt.h"
#include "cli/port_runner.h"
#include "cli/progress_display.h"
#include "cli/report.h"
#include "cli/subcommands.h"
#include "cli/terminal.h"
#include "device/commands.h"
#include "device/crc16.h"
#include "device/display_text.h"
#include "device/firmware_image.h"
#include "operations/fault_text.h"
#include "operations/image_check.h"
#include "operations/update_text.h"

namespace tarvel::cli {
namespace {

struct UpdateOptions {
  std::string image_path;
  bool image_given = false;  // --image, even with an empty name
  bool yes = false;
  bool force = false;  // write a file that does not look like a raw image
  std::string expect_version;
};

// "tarvelctl: /dev/ttyUSB0 runs version 1.3; image 13,597 bytes, CRC 0xA30E".
std::string BeforeUpdateLine(const CommandContext& context, const FirmwareVersion& version,
                             std::span<const std::uint8_t> image) {
  return "tarvelctl: " + context.port + " runs version " + VersionNumberText(version) + "; image " +
         GroupedNumber(static_cast<std::int64_t>(image.size())) + " bytes, CRC " +
         Crc16Text(Crc16(image)) + "\n";
}

bool IsYes(std::string answer) {
  std::transform(answer.begin(), answer.end(), answer.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  while (!answer.empty() && std::isspace(static_cast<unsigned char>(answer.back()))) {
    answer.pop_back();
  }
  return answer == "y" || answer == "yes";
}

// Everything that can be refused is refused before the port is opened: the image, and a question
// that nobody could answer.
int UpdateAction(const Tool& tool, const UpdateOptions& options) {
  const CommandContext context = tool.Context();
  std::vector<std::uint8_t> file_image;
  UpdateRequest request;
  request.image = FirmwareImage();
  // An empty --image is a script's empty variable, never a request for the carried image.
  if (options.image_given) {
    Checked<std::vector<std::uint8_t>> read = ReadImageFile(options.image_path);
    if (!read.value) {
      return Fail(context, kExitUsageError, read.error);
    }
    file_image = std::move(*read.value);
    request.image = file_image;
    const std::string foreign = ForeignImageText(RecogniseImage(file_image));
    if (!foreign.empty() && !options.force) {
      return Fail(context, kExitUsageError,
                  options.image_path + ": " + foreign + " (--force writes it anyway)");
    }
  }
  if (!options.expect_version.empty()) {
    request.expected_version = ParseVersionText(options.expect_version);
    if (!request.expected_version) {
      return Fail(
          context, kExitUsageError,
          "--expect-version '" + options.expect_version + "' is not MAJOR.MINOR (e.g. 1.3)");
    }
  }
  const PortNames ports = ResolvePorts(tool);
  if (ports.refused != kExitSuccess) {
    return ports.refused;
  }
  if (!options.yes && !StandardInputIsTerminal()) {
    return Fail(context, kExitUsageError, "not interactive: pass --yes");
  }
  if (!options.yes && ports.names.size() == 1) {
    // One port: asked once its version is known.
    request.confirm = [&tool, &request](const CommandContext& port_context) {
      return ConfirmUpdate(port_context, request.image.size(), tool.in);
    };
  } else if (!options.yes) {
    // One question for all ports: the workers must not read answers at the same time.
    CommandContext question = context;
    question.port = ports.names.front();
    if (ports.names.size() > 1) {
      question.port = std::to_string(ports.names.size()) + " ports:";
      for (const std::string& name : ports.names) {
        question.port += " " + name;
      }
    }
    if (!ConfirmUpdate(question, request.image.size(), tool.in)) {
      return Fail(context, kExitUsageError, "update not confirmed; nothing was sent");
    }
  }
  request.progress_on_terminal = StandardErrorIsTerminal();
  request.stop_requested = InterruptRequested;
  return RunOnEachPort(tool, ports, [&](const CommandContext& port_context, SerialPort& port) {
    return RunUpdate(port_context, port, request);
  });
}

}  // namespace

bool ConfirmUpdate(const CommandContext& context, std::size_t image_bytes, std::istream& in) {
  context.err << kConfirmUpdateText << " (" << image_bytes << " bytes to " << context.port
              << ") [y/N] " << std::flush;
  std::string answer;
  std::getline(in, answer);
  return IsYes(answer);
}

int RunUpdate(const CommandContext& context, SerialPort& port, const UpdateRequest& request) {
  // A repeater that cannot answer this will not take an image either.
  const Outcome<FirmwareVersion> before = ReadFirmwareVersion(port);
  if (!before) {
    return CommunicationFailure(context, "no valid reply to the version request; nothing was sent",
                                before.fault());
  }
  context.err << BeforeUpdateLine(context, *before, request.image) << std::flush;
  if (request.confirm && !request.confirm(context)) {
    return Fail(context, kExitUsageError, "update not confirmed; nothing was sent");
  }
  ProgressDisplay progress(context.err, request.progress_on_terminal && !context.progress_as_lines,
                           std::chrono::steady_clock::now, request.stop_requested);
  UpdateSummary summary;
  summary.port = context.port;
  const UpdateResult result = RunFirmwareUpdate(port, request.image, progress);
  summary.outcome = result.outcome;
  summary.fault = result.fault;
  summary.version_before = VersionNumberText(*before);
  progress.Finish();
  summary.image_bytes = static_cast<std::int32_t>(request.image.size());
  summary.crc = Crc16(request.image);
  summary.acknowledged_bytes = progress.acknowledged_bytes();
  summary.seconds = progress.elapsed_seconds();

  if (summary.outcome == UpdateOutcome::kImageRejected) {
    return Fail(context, kExitUsageError,
                "the image " + ImageSizeProblem(static_cast<std::int64_t>(request.image.size())));
  }
  std::optional<Outcome<FirmwareVersion>> after;
  if (summary.outcome == UpdateOutcome::kComplete) {
    after = ReadFirmwareVersion(port);
    if (*after) {
      summary.version_after = VersionNumberText(**after);
    }
  }
  if (request.expected_version && after) {
    summary.expected_version = VersionNumberText(*request.expected_version);
  }
  context.out << UpdateReport(summary, context.json) << std::flush;
  // The JSON document above already tells scripts the outcome; the lines explain it to people.
  if (summary.outcome != UpdateOutcome::kComplete) {
    context.err << "tarvelctl: " << UpdateFailureLine(summary) << '\n' << std::flush;
    return summary.outcome == UpdateOutcome::kStopped ? kExitInterrupted
                                                      : kExitCommunicationFailure;
  }
  if (!after->ok()) {
    context.err << "tarvelctl: " << (request.expected_version ? "" : "warning: ")
                << kCommunicationFailureText
                << ": no valid reply to the version request after the update ("
                << FaultText(after->fault()) << ") on " << context.port << '\n'
                << std::flush;
    return request.expected_version ? kExitCommunicationFailure : kExitSuccess;
  }
  if (!context.json) {
    context.err << "tarvelctl: " << context.port << " now runs version " << summary.version_after
                << '\n'
                << std::flush;
  }
  if (request.expected_version && !(after->value() == *request.expected_version)) {
    context.err << "tarvelctl: the repeater reports version " << summary.version_after
                << " after the update, not " << summary.expected_version << '\n'
                << std::flush;
    return kExitCommunicationFailure;
  }
  return kExitSuccess;
}

void SetupUpdateCommand(CLI::App& app, Tool& tool) {
  auto options = std::make_shared<UpdateOptions>();
  CLI::App* update = app.add_subcommand("update", "write a firmware image into the repeater");
  CLI::Option* image = update->add_option("--image", options->image_path,
                                          "image file (default: the carried v1.3 image)");
  update->add_flag("-y,--yes", options->yes, "do not ask for confirmation");
  update->add_flag("--force", options->force,
                   "write a file that does not look like a raw firmware image");
  update->add_option("--expect-version", options->expect_version,
                     "read the version afterwards and fail unless it is X.Y");
  update->callback([&tool, options, image] {
    options->image_given = image->count() > 0;
    tool.exit_status = UpdateAction(tool, *options);
  });
}

}  // namespace tarvel::cli
