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
#include "cli/progress_display.h"
#include "cli/report.h"
#include "cli/subcommands.h"
#include "cli/terminal.h"
#include "device/crc16.h"
#include "device/display_text.h"
#include "device/firmware_image.h"

namespace tarvel::cli {
namespace {

struct UpdateOptions {
  std::string image_path;
  bool image_given = false;  // --image, even with an empty name
  bool yes = false;
};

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
int UpdateAction(const CommandContext& context, const UpdateOptions& options, std::istream& in) {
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
  }
  if (!options.yes) {
    if (!StandardInputIsTerminal()) {
      return Fail(context, kExitUsageError, "not interactive: pass --yes");
    }
    if (!ConfirmUpdate(context, request.image.size(), in)) {
      return Fail(context, kExitUsageError, "update not confirmed; nothing was sent");
    }
  }
  request.progress_on_terminal = StandardErrorIsTerminal();
  request.stop_requested = InterruptRequested;
  return WithOpenPort(context, [&](SerialPort& port) { return RunUpdate(context, port, request); });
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
  ProgressDisplay progress(context.err, request.progress_on_terminal,
                           std::chrono::steady_clock::now, request.stop_requested);
  UpdateSummary summary;
  summary.port = context.port;
  summary.outcome = RunFirmwareUpdate(port, request.image, progress);
  progress.Finish();
  summary.image_bytes = static_cast<std::int32_t>(request.image.size());
  summary.crc = Crc16(request.image);
  summary.acknowledged_bytes = progress.acknowledged_bytes();
  summary.seconds = progress.elapsed_seconds();

  if (summary.outcome == UpdateOutcome::kImageRejected) {
    return Fail(context, kExitUsageError, "the image must hold 1 byte to 16 MiB");
  }
  context.out << UpdateReport(summary, context.json) << std::flush;
  if (summary.outcome != UpdateOutcome::kComplete) {
    // The JSON document above already tells scripts the outcome; the line explains it to people.
    context.err << "tarvelctl: " << UpdateFailureLine(summary) << '\n' << std::flush;
    return summary.outcome == UpdateOutcome::kStopped ? kExitInterrupted
                                                      : kExitCommunicationFailure;
  }
  return kExitSuccess;
}

void SetupUpdateCommand(CLI::App& app, Tool& tool) {
  auto options = std::make_shared<UpdateOptions>();
  CLI::App* update = app.add_subcommand("update", "write a firmware image into the repeater");
  CLI::Option* image = update->add_option("--image", options->image_path,
                                          "image file (default: the carried v1.3 image)");
  update->add_flag("-y,--yes", options->yes, "do not ask for confirmation");
  update->callback([&tool, options, image] {
    options->image_given = image->count() > 0;
    tool.exit_status = UpdateAction(tool.Context(), *options, tool.in);
  });
}

}  // namespace tarvel::cli
