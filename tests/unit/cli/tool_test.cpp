/*
 * Runs the tarvelctl command line in process and compares exit status, standard output and
 * standard error with fixed text. RunLine is the usual way in: it builds an argument array, string
 * streams and a Tool with a made-up port list, calls RunTool, and passes the status on to
 * FinishOutput. The streams and the Tool are new for each call, so one command line cannot leave
 * output behind for the next. The failing-output test builds its own Tool because it has to break
 * the stream first. EditDistance, NearestCommand and OpenFailureMessage, which work on plain
 * values, are called directly.
 */
#include "cli/tool.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>
#include <string>
#include <vector>

#include "cli/exit_status.h"
#include "cli/suggestion.h"

namespace tarvel::cli {
namespace {

// One run of the tool on string streams; none of these cases reaches a port.
struct ToolRun {
  // The status FinishOutput returned, which can differ from RunTool's when the output stream has
  // failed.
  int exit_status = 0;
  std::string out;
  std::string err;
};

// Takes the words after the program name and returns what the run left behind. With the default
// empty port list, a command that needs a port and is given none has nothing to choose from, so it
// ends in a usage error instead of opening a device of the machine running the tests.
ToolRun RunLine(const std::vector<const char*>& args,
                const std::vector<SerialPortInfo>& system_ports = {}) {
  // The program name takes argv[0], as it would from a shell. No null pointer closes the array, so
  // the count passed to RunTool is the only mark of its end.
  std::vector<const char*> argv{"tarvelctl"};
  argv.insert(argv.end(), args.begin(), args.end());
  // Left empty: a command that reads standard input meets its end at once instead of waiting for a
  // keyboard.
  std::istringstream in;
  std::ostringstream out;
  std::ostringstream err;
  Tool tool{{}, false, in, out, err};
  // Replaces the system's port list so that results do not depend on the machine. The lambda holds
  // a reference to the caller's vector, which is enough because the Tool is gone when RunLine
  // returns.
  tool.list_ports = [&system_ports] { return system_ports; };
  ToolRun run;
  // RunTool finishes before FinishOutput starts, since its result is the argument. The strings are
  // copied only after both, so that anything FinishOutput writes to the error stream is part of
  // the result too.
  run.exit_status = FinishOutput(tool, RunTool(static_cast<int>(argv.size()), argv.data(), tool));
  run.out = out.str();
  run.err = err.str();
  return run;
}

struct LineCase {
  // Without the program name, which RunLine puts in front.
  std::vector<const char*> args;
  int exit_status;
  std::string out;  // the whole of standard output when `exact`, else a part of it
  bool exact;
  // Looked for anywhere in standard error. Empty matches whatever is there, so it does not claim
  // that standard error is empty.
  std::string err_part;
};

// Each case is a complete command line run on its own. Failures are reported with EXPECT, so one
// wrong message does not hide the cases after it.
TEST(Tool, CommandLineMistakesSayWhatToDo) {
  // Plain mistakes leave standard output empty, which the pairing of "" with exact = true checks.
  // With --json the error becomes one JSON object on standard output, wherever the option stands
  // in the line: "port" is null unless -p named one, and "exit_status" repeats the process status,
  // 2 for a usage error. Rows of the timings table are matched in part: in the 87.5 % row, 16
  // quanta of 62.5 ns make 1000 ns, hence 1000 kbit/s, and (1 + 5 + 8) / 16 is 87.5 %.
  const std::vector<LineCase> cases{
      {{"versoin"},
       kExitUsageError,
       "",
       true,
       "tarvelctl: 'versoin' is not a command; did you mean 'version'?\n"},
      {{"stauts", "--json"},
       kExitUsageError,
       "{\"port\": null, \"error\": \"'stauts' is not a command; did you mean 'status'?\", "
       "\"exit_status\": 2}\n",
       true,
       "did you mean 'status'?"},
      {{"config", "defualt"}, kExitUsageError, "", true, "did you mean 'config default'?"},
      {{"--json", "-p", "COM3", "bogus"},
       kExitUsageError,
       "{\"port\": \"COM3\", \"error\": \"'bogus' is not a command; commands: ports, version, "
       "status, diagnose, config, timings, update, station, image, records, help\", "
       "\"exit_status\": 2}\n",
       true,
       ""},
      {{},
       kExitUsageError,
       "",
       true,
       "tarvelctl: no command given; commands: ports, version, status, diagnose, config, timings, "
       "update, station, image, records, help (tarvelctl help COMMAND says more)\n"},
      // An unknown option is named, not the value after it; its command's options and the
      // global ones are the candidates.
      {{"status", "--wach", "1"},
       kExitUsageError,
       "",
       true,
       "tarvelctl: unknown option '--wach'; did you mean '--watch'?\n"},
      {{"update", "--yess"}, kExitUsageError, "", true, "did you mean '--yes'?"},
      {{"version", "--jsno"}, kExitUsageError, "", true, "did you mean '--json'?"},
      {{"status", "--watch=1", "--cuont=2"}, kExitUsageError, "", true, "did you mean '--count'?"},
      // A command's own option before the command's name: not a misspelling of itself.
      {{"-n", "config", "default"},
       kExitUsageError,
       "",
       true,
       "tarvelctl: option '-n' goes after the command: tarvelctl config default -n ...\n"},
      // The image file typed as a word of its own.
      {{"update", "repeater.bin"},
       kExitUsageError,
       "",
       true,
       "tarvelctl: 'repeater.bin' is not a command; name the image file with --image: tarvelctl "
       "update --image repeater.bin\n"},
      {{"config", "set", "--frobnicate", "1=250@75"},
       kExitUsageError,
       "",
       true,
       "unknown option '--frobnicate' (see tarvelctl config set --help)"},
      {{"status", "--watch", "0"},
       kExitUsageError,
       "",
       true,
       "--watch takes seconds greater than 0"},
      {{"status", "--watch", "-2"},
       kExitUsageError,
       "",
       true,
       "--watch takes seconds greater than 0"},
      {{"status", "--watch", "1", "--max-missed", "0"},
       kExitUsageError,
       "",
       true,
       "--max-missed takes a number of reads greater than 0"},
      {{"status", "--max-missed", "3"},
       kExitUsageError,
       "",
       true,
       "tarvelctl: --max-missed works only with --watch (see tarvelctl status --help)\n"},
      {{"--json", "timings", "--rate", "abc"},
       kExitUsageError,
       "{\"port\": null, \"error\": \"--rate: 'abc' is not a bit rate (for instance 500, 500k or "
       "1M)\", \"exit_status\": 2}\n",
       true,
       ""},
      {{"timings", "--json", "--max-error", "lots"},
       kExitUsageError,
       "{\"port\": null, \"error\": \"--max-error takes a percentage (0.5 or 0.5%), not 'lots'\", "
       "\"exit_status\": 2}\n",
       true,
       ""},
      // Values in the units tarvelctl prints them in, and the library's errors in its own words.
      {{"timings", "--rate", "1M", "--max-error", "0.5%"},
       kExitSuccess,
       "  1000    75   75.0 %    62.5      16     3        8        4  2/2/7/3",
       false,
       ""},
      {{"timings", "--rate", "1M", "--max-error", "0.5 %"}, kExitSuccess, "2/2/7/3", false, ""},
      {{"timings", "--max-error", "0.5%%"},
       kExitUsageError,
       "",
       true,
       "tarvelctl: --max-error takes a percentage (0.5 or 0.5%), not '0.5%%'\n"},
      {{"status", "--watch", "1x"},
       kExitUsageError,
       "",
       true,
       "tarvelctl: --watch takes seconds (1, 0.5, 2s or 500ms), not '1x'\n"},
      {{"status", "--watch", "0ms"},
       kExitUsageError,
       "",
       true,
       "--watch takes seconds greater than 0"},
      {{"status", "--watch", "1s", "--count", "2x"},
       kExitUsageError,
       "",
       true,
       "tarvelctl: --count takes a whole number of reads, not '2x'\n"},
      {{"status", "--watch", "1", "--count", "99999999999"},
       kExitUsageError,
       "",
       true,
       "--count takes a number of reads greater than 0, not '99999999999'"},
      {{"status", "--watch"},
       kExitUsageError,
       "",
       true,
       "tarvelctl: --watch needs a value: seconds (1, 0.5, 2s or 500ms)\n"},
      {{"status", "--watch", "1", "--watch", "2"},
       kExitUsageError,
       "",
       true,
       "tarvelctl: --watch is given more than once; give it once\n"},
      {{"-p"}, kExitUsageError, "", true, "tarvelctl: --port needs a value: a serial port: "},
      {{"-q", "-v", "version"},
       kExitUsageError,
       "",
       true,
       "tarvelctl: --quiet and --verbose do not go together; give one of them\n"},
      {{"-p", "COM3", "config", "set", "--listen", "can0", "--listen", "can1"},
       kExitUsageError,
       "",
       true,
       "tarvelctl: --listen can0 and can1: at most one channel may listen; give one of them\n"},
      {{"-p", "COM3", "config", "set", "--listen", "both"},
       kExitUsageError,
       "",
       true,
       "tarvelctl: listen mode 'both' is not can0, can1 or none (off)\n"},
      // --listen takes one word: the assignment after it stays an assignment.
      {{"-p", "COM3", "config", "set", "--listen", "can1", "9=250@75"},
       kExitUsageError,
       "",
       true,
       "tarvelctl: '9=250@75': slots are numbered 1 to 6\n"},
      {{"config", "apply"},
       kExitUsageError,
       "",
       true,
       "tarvelctl: config apply needs its file: a file that config export wrote; - for stdin\n"},
      {{"timings", "--max-error", "-1"}, kExitUsageError, "", true, "0 or more"},
      {{"timings", "--rate", "11", "--max-error", "0"},
       kExitUsageError,
       "",
       true,
       "no entry of 11 kbit/s within 0 % of its nominal rate"},
      {{"timings", "--rate", "1M", "--sample-point", "87.5"},
       kExitSuccess,
       "  1000    87   87.5 %    62.5      16     5        8        2  2/4/7/1",
       false,
       ""},
      {{"timings", "--rate", "12", "--sample-point", "72.7"},
       kExitUsageError,
       "",
       true,
       "its 72 % entry samples at 72.222 %"},
      // Units people mix up: bit/s for kbit/s, a fraction for a percentage.
      {{"timings", "--rate", "500000"},
       kExitUsageError,
       "",
       true,
       "no bit rate of 500000 kbit/s can be set; rates are in kbit/s: 500k?"},
      {{"timings", "--rate", "1000001"}, kExitUsageError, "", true, "; nearest: 1000\n"},
      {{"-p", "COM3", "config", "set", "1=500@0.875"},
       kExitUsageError,
       "",
       true,
       "no sample point of 0.875 % at 500 kbit/s; sample points are in percent: 87.5?"},
      {{"timings", "--sample-point", "0.8"},
       kExitUsageError,
       "",
       true,
       "no entry with a sample point of 0.8 %; sample points are in percent: 80?"},
      {{"--version"}, kExitSuccess, "tarvelctl " TARVEL_VERSION "\n", true, ""},
      {{"help"}, kExitSuccess, "Subcommands:", false, ""},
      {{"help", "config", "set"}, kExitSuccess, "Usage: tarvelctl config set", false, ""},
      {{"help", "frob"}, kExitUsageError, "", true, "no command 'frob'"},
      {{"--json", "update", "--yes", "--image", ""},
       kExitUsageError,
       "{\"port\": null, \"error\": \"--image needs a file name (leave --image out for the "
       "carried image)\", \"exit_status\": 2}\n",
       true,
       ""},
      {{"-p", "", "version"}, kExitUsageError, "", true, "no port given"},
  };
  for (const LineCase& c : cases) {
    // Rebuilds the command line for failure messages, as the table's cases carry no names. An
    // empty argument shows up as two spaces in a row.
    std::string line;
    for (const char* arg : c.args) {
      line += std::string(" ") + arg;
    }
    const ToolRun run = RunLine(c.args);
    EXPECT_EQ(run.exit_status, c.exit_status) << line << "\n" << run.err;
    if (c.exact) {
      EXPECT_EQ(run.out, c.out) << line;
    } else {
      EXPECT_NE(run.out.find(c.out), std::string::npos) << line << "\n" << run.out;
    }
    // Checked for successful runs as well; their empty err_part is found at position 0 of any
    // text, so they pass whatever was written.
    EXPECT_NE(run.err.find(c.err_part), std::string::npos) << line << "\n" << run.err;
  }
}

// An empty vendor id stands for a port that is not on USB, such as /dev/ttyS0, and leaves the
// product id empty too. Any other vendor gets product 6001, which is why the two-port listing
// below ends both lines in :6001.
SerialPortInfo SystemPort(const std::string& name, const std::string& vendor_id) {
  SerialPortInfo port;
  port.name = name;
  port.identity.vendor_id = vendor_id;
  port.identity.product_id = vendor_id.empty() ? "" : "6001";
  return port;
}

TEST(Tool, WithoutAPortNamedTheOneUsbSerialPortIsUsed) {
  // A port that does not exist: the choice shows in the note and in the failed open.
  const std::string usb = "/nonexistent/ttyUSB7";
  // The port that is not on USB comes first, so simply taking the first entry of the list would
  // fail here.
  const ToolRun one = RunLine({"version"}, {SystemPort("/dev/ttyS0", ""), SystemPort(usb, "0403")});
  EXPECT_EQ(one.exit_status, kExitPortOpenFailure) << one.err;
  // Position 0 means the note comes before everything else on standard error, so the user reads
  // which port was picked before reading that it failed to open.
  EXPECT_EQ(one.err.find("tarvelctl: using " + usb + ", the one USB serial port present\n"), 0u)
      << one.err;
  EXPECT_NE(one.err.find("Serial port open failure: " + usb), std::string::npos) << one.err;
  // With -q the choice is still made, but the note about it is left out.
  EXPECT_EQ(RunLine({"-q", "version"}, {SystemPort(usb, "0403")}).err.find("using"),
            std::string::npos);

  // A lone port that is not on USB is not taken as a fallback: the run stops with a usage error.
  const ToolRun none = RunLine({"version"}, {SystemPort("/dev/ttyS0", "")});
  EXPECT_EQ(none.exit_status, kExitUsageError);
  EXPECT_NE(none.err.find("no port given and no USB serial port found"), std::string::npos);

  // With two candidates nothing is guessed. The message counts them and lists each with its ids,
  // in the order list_ports returned them.
  const ToolRun two =
      RunLine({"status"}, {SystemPort("/dev/ttyUSB0", "0403"), SystemPort("/dev/ttyACM0", "2341")});
  EXPECT_EQ(two.exit_status, kExitUsageError);
  EXPECT_NE(two.err.find("2 USB serial ports found; name one with -p PORT or set TARVEL_PORT:\n"
                         "  /dev/ttyUSB0  [0403:6001]\n  /dev/ttyACM0  [2341:6001]\n"),
            std::string::npos)
      << two.err;
}

TEST(Tool, OutputThatCannotBeWrittenIsAFailure) {
  std::istringstream in;
  std::ostringstream out;
  std::ostringstream err;
  Tool tool{{}, false, in, out, err};
  // Every later write to this stream fails, much as with a full disk or a closed pipe. The error
  // stream stays usable, so the complaint can still be read from it.
  out.setstate(std::ios::badbit);
  // Success turns into a failure here, because a script would otherwise take missing results for
  // complete ones.
  EXPECT_EQ(FinishOutput(tool, kExitSuccess), kExitCommunicationFailure);
  EXPECT_NE(err.str().find("cannot write the results to standard output"), std::string::npos);
  // An earlier failure keeps its own status.
  EXPECT_EQ(FinishOutput(tool, kExitPortOpenFailure), kExitPortOpenFailure);
}

struct DistanceCase {
  std::string a;
  std::string b;
  std::size_t distance;
};

// "versoin" is one swap of neighbours away from "version", where counting replacements alone would
// give 2. "ca" to "abc" is 3, not 2: a swapped pair may not be edited again, so swapping to "ac"
// and then putting "b" between the two is not allowed. "status" to "update" keeps only the shared
// "at": "st" to "upd" costs 3 and "us" to "e" costs 2.
TEST(Suggestion, EditDistanceCountsSwapsAsOneEdit) {
  for (const DistanceCase& c :
       {DistanceCase{"version", "version", 0}, DistanceCase{"versoin", "version", 1},
        DistanceCase{"vresion", "version", 1}, DistanceCase{"versio", "version", 1},
        DistanceCase{"verzion", "version", 1}, DistanceCase{"", "set", 3},
        DistanceCase{"ca", "abc", 3}, DistanceCase{"status", "update", 5}}) {
    EXPECT_EQ(EditDistance(c.a, c.b), c.distance) << c.a << " / " << c.b;
    // The distance must not depend on which word was typed and which is the candidate.
    EXPECT_EQ(EditDistance(c.b, c.a), c.distance) << c.b << " / " << c.a;
  }
}

// "sett" finds "config set", although the whole strings are far apart, so a two-word command can
// be reached through its second word alone. "sxy" is two edits from "set", too many for so short a
// word, and an empty word, three insertions from "set", gets no suggestion either. Having no
// suggestion is nullopt, not an empty string.
TEST(Suggestion, NearestCommandOnlyWhenCloseEnough) {
  const std::vector<std::string> commands{"ports",      "version",        "config",
                                          "config set", "config default", "update"};
  EXPECT_EQ(NearestCommand("versoin", commands), "version");
  EXPECT_EQ(NearestCommand("sett", commands), "config set");
  EXPECT_EQ(NearestCommand("updaet", commands), "update");
  EXPECT_EQ(NearestCommand("prots", commands), "ports");
  // Short words get one edit only; unrelated ones nothing.
  EXPECT_EQ(NearestCommand("sxy", commands), std::nullopt);
  EXPECT_EQ(NearestCommand("frobnicate", commands), std::nullopt);
  EXPECT_EQ(NearestCommand("", commands), std::nullopt);
}

// The dialout hint needs both EACCES and true as the last argument: ENOENT with true and EACCES
// with false each give only the system's reason. An empty error adds nothing after the port name,
// not even a colon.
TEST(OpenFailure, CarriesTheSystemsReasonAndTheDialoutHint) {
  EXPECT_EQ(OpenFailureMessage("/dev/ttyUSB0", {}, true), "Serial port open failure: /dev/ttyUSB0");
  EXPECT_EQ(OpenFailureMessage("/dev/ttyUSB9", {ENOENT, "No such file or directory"}, true),
            "Serial port open failure: /dev/ttyUSB9: No such file or directory");
  EXPECT_EQ(OpenFailureMessage("/dev/ttyUSB0", {EACCES, "Permission denied"}, true),
            "Serial port open failure: /dev/ttyUSB0: Permission denied (serial ports belong to "
            "the dialout group: sudo usermod -aG dialout $USER, then log in again)");
  EXPECT_EQ(OpenFailureMessage("COM3", {EACCES, "Access is denied"}, false),
            "Serial port open failure: COM3: Access is denied");
}

}  // namespace
}  // namespace tarvel::cli
