/*
 * Runs one line of text as a command on the simulator and returns the answer as text.
 * ExecuteControl trims and splits the line, then answers it itself or passes the words to a
 * helper. Commands that set a value check all their input before touching the model, so a refused
 * one leaves the simulator as it was; most then read the state back for the answer. An answer is
 * one "ok" or "error" line, or a counted list closed by "end". Commands about the line or the
 * process go to the ControlHost, and the two file functions serve the image commands.
 */
#include "sim/control_language.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "device/command_codes.h"
#include "device/crc16.h"
#include "device/version_text.h"
#include "link/wire_trace.h"
#include "sim/model/text_fields.h"

namespace tarvel::sim {
namespace {

// The help command cuts this text at its newlines, so every line, the last one too, must end with
// "\n".
constexpr std::string_view kHelp =
    "help                      this list\n"
    "reset                     power-on state, start faults, empty request record\n"
    "version [X.Y]             show or set the firmware version\n"
    "counters [V0 .. V11]      show or set the twelve counters (CAN0 TX, RX, Error, Bus-off,\n"
    "                          TX Warning, RX Warning, then CAN1's); decimal or 0x hex, signed\n"
    "                          32-bit or unsigned 32-bit\n"
    "count-up [on|off]         show or set: every counter goes up by one after each read\n"
    "bus [SCENARIO]            show or set what the buses do: [can0|can1] quiet, traffic N,\n"
    "                          other-rate [N], alone or noise [N] (N frames/s); near-wrap [S]\n"
    "                          (moving counters S s before 2^32); restart [in S|every S|off]\n"
    "config [HEX]              show or set the configuration: 25 bytes (four codes per slot,\n"
    "                          flags) or 26 with a leading code byte; spaces allowed\n"
    "fault set NAME [ARG] [all|code=HH|block=OFFSET] [count=N]\n"
    "                          add a fault (replaces one of the same name and target)\n"
    "fault clear [NAME|all]    remove the faults of that name, or all\n"
    "fault list                the faults in force\n"
    "requests                  the request payloads since the last reset, in hex, in order\n"
    "update                    the firmware update's state, lengths and CRCs\n"
    "save-image PATH           write the received image to a file\n"
    "image-version [FILE X.Y]  learn that the image in FILE carries version X.Y: once an\n"
    "                          update of it has ended, the version is X.Y; without words,\n"
    "                          the images known (length, CRC, version)\n"
    "line                      the path clients open\n"
    "hangup                    close the line and open it anew (a new pseudo-terminal)\n"
    "quit                      end the simulator\n";

// Without text the answer is a bare "ok", with no space after it.
std::string Ok(std::string_view text = {}) {
  return text.empty() ? std::string("ok\n") : "ok " + std::string(text) + "\n";
}

std::string Error(std::string_view text) {
  return "error " + std::string(text) + "\n";
}

// The count comes first and "end" last, so a reader knows how much to expect and where to stop:
// two lines a and b give "ok 2", "a", "b", "end", and an empty list gives "ok 0", "end".
std::string List(const std::vector<std::string>& lines) {
  std::string answer = "ok " + std::to_string(lines.size()) + "\n";
  for (const std::string& line : lines) {
    answer += line + "\n";
  }
  return answer + "end\n";
}

// Puts the reply code in front of the 25 bytes, so the answer is 26 bytes or 52 hex digits. This
// is the longer form the config command also takes, so an answer can be given back to it.
std::string ConfigText(const ConfigBytes& config) {
  // Sized once: GCC 12 takes an insert after a one-element start for an overflow.
  std::vector<std::uint8_t> payload(config.size() + 1, ReplyCode(kCmdReadConfig));
  std::copy(config.begin(), config.end(), payload.begin() + 1);
  return HexBytes(payload, "");
}

// Values are printed as signed 32-bit numbers, so a counter standing at 2^32 - 1 reads -1.
std::string CountersText(const CounterValues& counters) {
  std::string text;
  for (const std::int32_t value : counters) {
    text += (text.empty() ? "" : " ") + std::to_string(value);
  }
  return text;
}

// "length=13597 crc=0xA30E version=1.4".
std::string ImageVersionText(const ImageVersion& image) {
  return "length=" + std::to_string(image.length) + " crc=" + Crc16Text(image.crc) +
         " version=" + VersionNumberText(image.version);
}

using Words = std::span<const std::string_view>;

// Without words it shows the version, with one it sets it. Both end in the same read from the
// model, so the answer shows what is in force. The other show-or-set helpers below follow this
// pattern.
std::string Version(Words args, Simulator& sim) {
  if (args.size() == 1) {
    const auto version = ParseVersionText(args[0]);
    if (!version) {
      return Error("version takes MAJOR.MINOR, each 0..255");
    }
    sim.model().set_version(*version);
  } else if (!args.empty()) {
    return Error("version takes one MAJOR.MINOR");
  }
  return Ok(VersionNumberText(sim.model().version()));
}

std::string Counters(Words args, Simulator& sim, SimTime now) {
  if (!args.empty()) {
    if (args.size() != static_cast<std::size_t>(kCounterCount)) {
      return Error("counters takes 12 values, " + std::to_string(args.size()) + " given");
    }
    // Values are gathered here and handed over together: if the twelfth word is bad, the eleven
    // before it have changed nothing.
    CounterValues values{};
    for (std::size_t k = 0; k < values.size(); ++k) {
      const auto value = ParseCounterValue(args[k]);
      if (!value) {
        return Error("'" + std::string(args[k]) + "' is no 32-bit value");
      }
      values[k] = *value;
    }
    sim.model().set_counters(values, now);
  }
  // Read at the same time as the set above, so no simulated time passes between the two.
  return Ok(CountersText(sim.model().counters(now)));
}

std::string CountUp(Words args, Simulator& sim) {
  if (args.size() == 1 && (args[0] == "on" || args[0] == "off")) {
    sim.model().set_count_up(args[0] == "on");
  } else if (!args.empty()) {
    return Error("count-up takes on or off");
  }
  return Ok(sim.model().count_up() ? "on" : "off");
}

std::string Bus(Words args, Simulator& sim, SimTime now) {
  if (!args.empty()) {
    const auto command = ParseBusCommand(args);
    if (!command) {
      return Error(command.error());
    }
    sim.model().bus().Apply(*command, now);
  }
  return Ok(sim.model().bus().Describe(now));
}

// Takes the raw text after the command word rather than the split words, because the hex may be
// written with spaces between bytes. Blank text counts as no argument and only shows the
// configuration.
std::string Config(std::string_view rest, Simulator& sim, SimTime now) {
  if (!SplitWords(rest).empty()) {
    const auto bytes = ParseHexBytes(rest);
    if (!bytes || (bytes->size() != kConfigBytes && bytes->size() != kConfigBytes + 1)) {
      return Error("config takes 25 hex bytes (or 26 with the code byte first)");
    }
    ConfigBytes config{};
    // Copies the last 25 bytes, counted from the end. With 25 given that is all of them; with 26
    // it starts at the second and drops the leading code byte, whose value is not checked.
    std::copy(bytes->end() - static_cast<std::ptrdiff_t>(kConfigBytes), bytes->end(),
              config.begin());
    sim.model().set_config(config, now);
  }
  return Ok(ConfigText(sim.model().config()));
}

std::string FaultCommand(Words args, Simulator& sim) {
  if (args.empty()) {
    return Error("fault takes set, clear or list");
  }
  if (args[0] == "set") {
    const auto fault = ParseFault(args.subspan(1));
    if (!fault) {
      return Error(fault.error());
    }
    sim.faults().Set(*fault);
    return Ok(fault->Describe());
  }
  if (args[0] == "clear") {
    // Empty stands for all faults, so "fault clear" and "fault clear all" do the same. An unknown
    // name must be refused before Clear is called, since FaultKindNamed's empty result would
    // otherwise remove every fault.
    std::optional<FaultKind> kind;
    if (args.size() == 2 && args[1] != "all") {
      kind = FaultKindNamed(args[1]);
      if (!kind) {
        return Error("unknown fault '" + std::string(args[1]) + "'");
      }
    } else if (args.size() > 2) {
      return Error("fault clear takes one name or all");
    }
    return Ok(std::to_string(sim.faults().Clear(kind)));
  }
  if (args[0] == "list" && args.size() == 1) {
    std::vector<std::string> lines;
    for (const Fault& fault : sim.faults().faults()) {
      lines.push_back(fault.Describe());
    }
    return List(lines);
  }
  return Error("fault takes set, clear or list");
}

// The received length and CRC are computed from the image as it stands at each call, so during an
// update they describe the part that has arrived and can be compared with the announced figures.
std::string UpdateText(const UpdateRecord& update) {
  return std::string(UpdateStateName(update.state)) +
         " announced_length=" + std::to_string(update.announced_length) +
         " announced_crc=" + Crc16Text(update.announced_crc) +
         " received_length=" + std::to_string(update.image.size()) +
         " received_crc=" + Crc16Text(Crc16(update.image)) +
         " blocks=" + std::to_string(update.blocks) +
         " repeated_blocks=" + std::to_string(update.repeated_blocks);
}

}  // namespace

std::string_view ControlHelpText() {
  return kHelp;
}

// Checks the version text before opening the file, so a bad version is reported even when the path
// is wrong too. On success the result holds the image's length and CRC, not its bytes.
SimOutcome<ImageVersion> ReadImageVersion(const std::string& path, std::string_view version) {
  // The declared return type turns each message into a failed outcome, so the returns below can
  // pass a plain string.
  const auto fail = [](std::string text) -> SimOutcome<ImageVersion> { return text; };
  const std::optional<FirmwareVersion> parsed = ParseVersionText(version);
  if (!parsed) {
    return fail("the version '" + std::string(version) + "' is not MAJOR.MINOR, each 0..255");
  }
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    return fail(path + ": " + std::strerror(errno));
  }
  std::vector<std::uint8_t> image;
  std::uint8_t buffer[4096];
  std::size_t got = 0;
  // fread returns 0 both at the end of the file and on an error, so the loop cannot tell them
  // apart. ferror does, and it must be asked before fclose, after which the stream may not be
  // used.
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    image.insert(image.end(), buffer, buffer + got);
  }
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    return fail(path + ": cannot be read");
  }
  if (image.empty()) {
    return fail(path + " is empty");
  }
  return ImageVersion{static_cast<std::uint32_t>(image.size()), Crc16(image), *parsed};
}

// Mode "wb" empties an existing file at once, so a write that fails later does not leave the old
// contents in place.
SimOutcome<Done> WriteImageFile(const std::string& path, std::span<const std::uint8_t> image) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    return path + ": " + std::strerror(errno);
  }
  // An empty image counts as written: fwrite returns 0, which equals its size, and an empty file
  // results. In the next statement fclose stands before the &&, so the file is closed after a
  // short write too.
  bool written = std::fwrite(image.data(), 1, image.size(), file) == image.size();
  // Closing flushes: its failure is a failed write too.
  written = std::fclose(file) == 0 && written;
  if (!written) {
    return path + ": " + std::strerror(errno);
  }
  return Done{};
}

// The words are views into the given line, so its text must stay valid and unchanged during the
// call. A blank line gets an empty answer, not even "ok".
std::string ExecuteControl(std::string_view line, Simulator& sim, ControlHost& host, SimTime now) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
    line.remove_suffix(1);
  }
  const std::vector<std::string_view> words = SplitWords(line);
  if (words.empty()) {
    return {};
  }
  const std::string_view command = words[0];
  // Dropping the first word is valid only because an empty list has already returned above.
  const Words args = Words(words).subspan(1);
  // The first word is also the first place its text occurs, so find lands on it even after leading
  // blanks. For "config 00 01" the rest is " 00 01".
  const std::string_view rest = line.substr(line.find(command) + command.size());

  if (command == "help") {
    std::vector<std::string> lines;
    for (std::string_view text = kHelp; !text.empty();) {
      // Were the newline missing, end would be npos, end + 1 would wrap to 0, nothing would be
      // removed and the loop would never finish.
      const std::size_t end = text.find('\n');
      lines.emplace_back(text.substr(0, end));
      text.remove_prefix(end + 1);
    }
    return List(lines);
  }
  // Where the word count is part of the condition, a line with extra words matches no branch:
  // "reset now" falls through to the unknown command answer at the end.
  if (command == "reset" && args.empty()) {
    sim.Reset(now);
    return Ok();
  }
  if (command == "version") {
    return Version(args, sim);
  }
  if (command == "counters") {
    return Counters(args, sim, now);
  }
  if (command == "count-up") {
    return CountUp(args, sim);
  }
  if (command == "bus") {
    return Bus(args, sim, now);
  }
  if (command == "config") {
    return Config(rest, sim, now);
  }
  if (command == "fault") {
    return FaultCommand(args, sim);
  }
  if (command == "requests" && args.empty()) {
    std::vector<std::string> lines;
    for (const auto& request : sim.requests()) {
      lines.push_back(HexBytes(request, ""));
    }
    return List(lines);
  }
  if (command == "update" && args.empty()) {
    return Ok(UpdateText(sim.model().update()));
  }
  // The path is a single word, so one with a space in it does not match here.
  if (command == "save-image" && args.size() == 1) {
    const auto& image = sim.model().update().image;
    const SimOutcome<Done> written = WriteImageFile(std::string(args[0]), image);
    if (!written) {
      return Error(written.error());
    }
    return Ok(std::to_string(image.size()) + " bytes");
  }
  if (command == "image-version" && args.size() == 2) {
    const SimOutcome<ImageVersion> known = ReadImageVersion(std::string(args[0]), args[1]);
    if (!known) {
      return Error(known.error());
    }
    // Reached only after the file was read in full, so the model never learns a version for an
    // image that could not be read.
    sim.model().LearnImageVersion(*known);
    return Ok(ImageVersionText(*known));
  }
  if (command == "image-version" && args.empty()) {
    std::vector<std::string> lines;
    for (const ImageVersion& known : sim.model().image_versions()) {
      lines.push_back(ImageVersionText(known));
    }
    return List(lines);
  }
  if (command == "line" && args.empty()) {
    return Ok(host.LinePath());
  }
  if (command == "hangup" && args.empty()) {
    // The line's path may change with the new pseudo-terminal, so the answer carries the one
    // Hangup returned for clients to open.
    const SimOutcome<std::string> path = host.Hangup();
    return path ? Ok(*path) : Error(path.error());
  }
  if (command == "quit" && args.empty()) {
    // The "ok" is returned after this call, so a host that wants the client to read it must note
    // the request and end later.
    host.Quit();
    return Ok();
  }
  return Error("unknown command '" + std::string(line) + "' (try help)");
}

}  // namespace tarvel::sim
