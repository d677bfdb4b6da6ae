/*
 * Turns the command line into a SimOptions or one error message, and builds the help text. CLI11
 * only sorts the arguments into flags and raw strings; the values are then checked option by
 * option, and the first failure returns at once with a message naming the option. An option that
 * is not given leaves the default in SimOptions untouched. The help joins the fixed usage text to
 * the control language's own list of commands.
 */
#include "sim/options.h"

#include "device/version_text.h"

#include <CLI/CLI.hpp>

#include <algorithm>

#include "sim/control_language.h"
#include "sim/model/text_fields.h"

namespace tarvel::sim {
namespace {

// Kept by hand beside the parser: a new option, limit or default has to be changed here as well.
// The heading of the control commands must stay last, because SimHelpText appends the commands
// right after it.
constexpr std::string_view kUsage =
    "Usage: tarvel-sim [OPTIONS]\n"
    "A simulated repeater on a serial line: it answers the repeater's protocol on a\n"
    "pseudo-terminal (or a serial device), with faults to inject on demand.\n"
    "Standard output: line 1 is the path clients open; line 2, with --control, the\n"
    "control port. Ends on SIGINT or SIGTERM (or \"quit\"), removing its link.\n"
    "\n"
    "Options:\n"
    "  --link PATH              keep a symbolic link PATH to the pseudo-terminal; refused\n"
    "                           when PATH exists, unless it is a link left dangling\n"
    "  --device PATH            serve the serial device PATH instead of a pseudo-terminal\n"
    "  --control PORT           control channel on 127.0.0.1:PORT (TCP); 0 picks a free port\n"
    "  --log FILE               write every request and reply, timed, with its bytes in hex\n"
    "  --pace                   take the line's time: 10 bits per byte at 115200 bit/s, both\n"
    "                           ways; without it, replies go out at once\n"
    "  --flash-ms N             time to store one firmware block before acknowledging it\n"
    "  --save-image PATH        write the received firmware image to PATH at every EndUpdate\n"
    "  --firmware-version X.Y   the version at power-on (default 1.3)\n"
    "  --image-version FILE=X.Y the image in FILE carries version X.Y: once an update of it\n"
    "                           has ended, the repeater reports X.Y (repeat for more)\n"
    "  --counters \"V0 .. V11\"   the twelve counters at power-on (default all 0)\n"
    "  --count-up               every counter goes up by one after each read\n"
    "  --bus \"SCENARIO\"         what the buses do from the start, as for \"bus\" below\n"
    "                           (\"can0 traffic 800\", \"can1 alone\", \"near-wrap 5\");\n"
    "                           repeat for more, applied in order\n"
    "  --config HEX             the configuration at power-on (25 bytes; default every slot\n"
    "                           0F 03 03 02 = 250 kbit/s at 75 %, flags 00)\n"
    "  --fault \"FAULT\"          a fault in force from the start and after every reset;\n"
    "                           FAULT as for \"fault set\"; repeat for more\n"
    "  --help                   this text\n"
    "\n"
    "Faults (FAULT: NAME [ARG] [all|code=HH|block=OFFSET] [count=N]):\n"
    "  silent                   no reply\n"
    "  delay MS                 the reply MS milliseconds late\n"
    "  bad-checksum             the reply's checksum off by one\n"
    "  wrong-code [HH]          reply code HH (default: the request's own code)\n"
    "  short [LEN]              the reply payload cut to LEN bytes (default: one short)\n"
    "  lower-case               hex digits in lower case\n"
    "  noise                    stray bytes, STX and ETX among them, before the frame\n"
    "  split [MS]               the reply in 4 writes, MS ms apart (default 10)\n"
    "  hangup-after N           close the line after N more replies (0: at the next request)\n"
    "  A fault applies to every request (all), to one command (code=HH, hex), or to the\n"
    "  block at one offset (block=OFFSET); count=N limits it to the next N of them.\n"
    "\n"
    "Refused requests (a block out of order, an EndUpdate whose image has the wrong length or\n"
    "CRC) are answered with code 7F, and the reason goes to standard error. Unknown commands,\n"
    "bad checksums and garbage get no reply.\n"
    "\n"
    "Control commands (one per line; answers \"ok ...\" or \"error ...\", lists \"ok N\",\n"
    "N lines, \"end\"):\n";

// Taking a std::string lets callers pass literals and joined text alike, and the return type
// settles which Outcome the error goes into.
ParsedOptions Fail(std::string error) {
  return FailWith(std::move(error));
}

}  // namespace

// Indents each line of the control help by two spaces to match the usage text. Lines are cut just
// after their newline, so the control help has to end with one: that is what lets the last pass
// empty the view and end the loop.
std::string SimHelpText() {
  std::string text(kUsage);
  std::string_view commands = ControlHelpText();
  while (!commands.empty()) {
    const std::size_t end = commands.find('\n');
    text += "  ";
    text += commands.substr(0, end + 1);
    commands.remove_prefix(end + 1);
  }
  return text;
}

// Works in two stages: CLI11 fills the strings below, then each is converted into its field of
// options. CLI11 holds references to these variables and writes them during app.parse, so they
// must be declared before it and outlive it.
ParsedOptions ParseSimOptions(std::span<const std::string_view> args) {
  SimOptions options;
  std::string control;
  std::string flash_ms;
  std::string version;
  std::string counters;
  std::string config;
  std::vector<std::string> faults;
  std::vector<std::string> buses;

  CLI::App app;
  // With its built-in help flag left on, CLI11 would throw CallForHelp, which is a ParseError, and
  // the catch below would report a request for help as a mistake.
  app.set_help_flag();  // --help only sets a field: main prints SimHelpText
  app.allow_extras();   // reported below in the simulator's own words
  app.add_flag("-h,--help", options.help);
  app.add_flag("--pace", options.timing.pace);
  app.add_flag("--count-up", options.power_on.count_up);
  // For options that hold one value: when one is repeated, the last wins instead of CLI11 raising
  // an error. The returned pointer is kept only where the code below has to ask whether the option
  // was given.
  const auto text_option = [&app](const std::string& name, std::string& into) {
    return app.add_option(name, into)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  };
  text_option("--link", options.link_path);
  text_option("--device", options.device_path);
  text_option("--log", options.log_path);
  text_option("--save-image", options.save_image_path);
  const CLI::Option* control_option = text_option("--control", control);
  const CLI::Option* flash_option = text_option("--flash-ms", flash_ms);
  const CLI::Option* version_option = text_option("--firmware-version", version);
  const CLI::Option* counters_option = text_option("--counters", counters);
  const CLI::Option* config_option = text_option("--config", config);
  std::vector<std::string> image_versions;
  // A vector option would by default go on taking the arguments that follow it. With expected(1)
  // each occurrence takes exactly one, and TakeAll gathers the occurrences in the order given. The
  // same holds for --fault and --bus, whose value is therefore a single quoted argument.
  app.add_option("--image-version", image_versions)
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option("--fault", faults)
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option("--bus", buses)->expected(1)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);

  std::vector<std::string> reversed(args.rbegin(), args.rend());  // the order CLI11 takes
  try {
    // ArgumentMismatch derives from ParseError, so its handler has to come first. CLI11's message
    // starts with the option's name and a colon; only the name is kept, giving for example "--link
    // needs a value".
    app.parse(reversed);
  } catch (const CLI::ArgumentMismatch& error) {
    const std::string what = error.what();
    return Fail(what.substr(0, what.find(':')) + " needs a value");
  } catch (const CLI::ParseError& error) {
    return Fail(error.what());
  }
  const std::vector<std::string> extras = app.remaining();
  if (!extras.empty()) {
    // Only the first leftover is reported. A leading dash decides the wording, so a stray "-5" is
    // called an unknown option.
    return Fail(extras.front().starts_with("-")
                    ? "unknown option '" + extras.front() + "' (see --help)"
                    : "unexpected argument '" + extras.front() + "'");
  }

  // The count tells an option that was given from one that was not, which the string alone cannot:
  // an empty value for --control is refused here, not taken as absent. ParseInteger also allows
  // hex, so 0x1F90 means port 8080.
  if (control_option->count() != 0) {
    const auto port = ParseInteger(control);
    if (!port || *port < 0 || *port > 65535) {
      return Fail("--control takes a TCP port, 0 to 65535");
    }
    options.control_port = static_cast<int>(*port);
  }
  if (flash_option->count() != 0) {
    const auto ms = ParseInteger(flash_ms);
    if (!ms || *ms < 0 || *ms > 60'000) {
      return Fail("--flash-ms takes milliseconds, 0 to 60000");
    }
    options.timing.flash = std::chrono::milliseconds(*ms);
  }
  if (version_option->count() != 0) {
    const auto parsed = ParseVersionText(version);
    if (!parsed) {
      return Fail("--firmware-version takes MAJOR.MINOR, each 0..255");
    }
    options.power_on.version = *parsed;
  }
  if (counters_option->count() != 0) {
    const auto words = SplitWords(counters);
    // The number of words must match exactly before the loop, which uses the same index for the
    // words and the counters.
    if (words.size() != options.power_on.counters.size()) {
      return Fail("--counters takes 12 values");
    }
    for (std::size_t k = 0; k < words.size(); ++k) {
      const auto counter = ParseCounterValue(words[k]);
      if (!counter) {
        return Fail("--counters: '" + std::string(words[k]) + "' is no 32-bit value");
      }
      options.power_on.counters[k] = *counter;
    }
  }
  if (config_option->count() != 0) {
    const auto bytes = ParseHexBytes(config);
    // The length check guards the copy below, which goes by the length of the source alone.
    if (!bytes || bytes->size() != kConfigBytes) {
      return Fail("--config takes 25 hex bytes");
    }
    std::copy(bytes->begin(), bytes->end(), options.power_on.config.begin());
  }
  for (const std::string& text : image_versions) {
    // Splitting at the last equals sign lets the file name contain others: "a=b.bin=1.4" gives
    // "a=b.bin" and "1.4". A sign at position 0 would leave no file name and is refused.
    const std::size_t equals = text.rfind('=');
    if (equals == std::string::npos || equals == 0) {
      return Fail("--image-version takes FILE=X.Y");
    }
    const auto known =
        ReadImageVersion(text.substr(0, equals), std::string_view(text).substr(equals + 1));
    if (!known) {
      return Fail("--image-version: " + known.error());
    }
    options.power_on.image_versions.push_back(*known);
  }
  for (const std::string& text : faults) {
    // The words point into text, which belongs to the faults vector and so outlives the call. The
    // order of the command line is kept.
    const auto fault = ParseFault(SplitWords(text));
    if (!fault) {
      return Fail("--fault: " + fault.error());
    }
    options.faults.push_back(*fault);
  }
  for (const std::string& text : buses) {
    const auto command = ParseBusCommand(SplitWords(text));
    if (!command) {
      return Fail("--bus: " + command.error());
    }
    options.power_on.bus.push_back(*command);
  }
  // Here an empty path counts as not given. The check needs both options, so it waits until
  // parsing is over and does not depend on which came first.
  if (!options.link_path.empty() && !options.device_path.empty()) {
    return Fail("--link applies to the pseudo-terminal, not to --device");
  }
  return options;
}

}  // namespace tarvel::sim
