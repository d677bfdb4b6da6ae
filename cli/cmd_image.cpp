// tarvelctl image manifest FILE --version X.Y: the manifest that update --manifest and the page
// check an image against, printed on standard output to be kept beside the image.
#include <CLI/CLI.hpp>
#include <memory>
#include <ostream>
#include <string>

#include "cli/command_context.h"
#include "cli/image_file.h"
#include "cli/report.h"
#include "cli/subcommands.h"
#include "device/version_text.h"
#include "operations/image_manifest.h"
#include "operations/image_signature.h"

namespace tarvel::cli {
namespace {

struct ManifestOptions {
  std::string path;
  std::string version;
};

int ManifestAction(const Tool& tool, const ManifestOptions& options) {
  const CommandContext context = tool.Context();
  const std::optional<FirmwareVersion> version = ParseVersionText(options.version);
  if (!version) {
    return Fail(context, kExitUsageError,
                "--version '" + options.version + "' is not MAJOR.MINOR (e.g. 1.4)");
  }
  const Outcome<std::vector<std::uint8_t>, std::string> image = ReadImageFile(options.path);
  if (!image) {
    return Fail(context, kExitUsageError, image.error());
  }
  const std::size_t slash = options.path.find_last_of("/\\");
  ImageManifest manifest;
  manifest.image = slash == std::string::npos ? options.path : options.path.substr(slash + 1);
  manifest.version = *version;
  manifest.size = static_cast<std::int64_t>(image->size());
  manifest.sha256 = Sha256Hex(*image);
  // The manifest is a JSON document either way; --json changes nothing.
  context.out << ImageManifestText(manifest) << std::flush;
  return kExitSuccess;
}

}  // namespace

void SetupImageCommand(CLI::App& app, Tool& tool) {
  CLI::App* image = app.add_subcommand("image", "firmware image files (no repeater needed)");
  image->require_subcommand(1);
  auto options = std::make_shared<ManifestOptions>();
  CLI::App* manifest = image->add_subcommand(
      "manifest",
      "print the manifest of an image (name, version, size, SHA-256) to keep beside it");
  manifest->add_option("file", options->path, "the image file")->required();
  manifest->add_option("--version", options->version, "the version the image carries, X.Y")
      ->required()
      ->type_name("X.Y");
  manifest->callback([&tool, options] { tool.exit_status = ManifestAction(tool, *options); });
}

}  // namespace tarvel::cli
