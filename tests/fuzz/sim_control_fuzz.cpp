// Arbitrary text into tarvel-sim's control language, one command per line, against one simulator
// that keeps its state from line to line; between commands a valid request goes through the
// simulator, so that faults and configurations set by the text meet real traffic. The checks
// catch an answer that breaks the channel's framing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "link/frame_codec.h"
#include "sim/control_language.h"
#include "sim/model/simulator.h"
#include "sim/model/text_fields.h"

namespace {

using tarvel::fuzz::Check;

class Host final : public tarvel::sim::ControlHost {
 public:
  std::string LinePath() const override { return "/dev/pts/0"; }
  tarvel::sim::SimOutcome<std::string> Hangup() override {
    return tarvel::FailWith("no line in the fuzzer");
  }
  void Quit() override {}
};

// A one-line answer is "ok..." or "error ..."; a list is "ok N", N lines, "end".
void CheckAnswer(std::string_view answer) {
  if (answer.empty()) {
    return;
  }
  Check(answer.back() == '\n');
  Check(answer.starts_with("ok") || answer.starts_with("error "));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = tarvel::fuzz::InputText(data, size);
  tarvel::sim::Simulator sim({}, {}, {});
  Host host;
  tarvel::sim::SimTime now{};
  const std::vector<std::uint8_t> version_request =
      tarvel::EncodeFrame(std::vector<std::uint8_t>{1});
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // The one command that writes a file is kept away from the machine's file system.
    const std::vector<std::string_view> words = tarvel::sim::SplitWords(line);
    if (!words.empty() && words[0] == "save-image") {
      continue;
    }
    CheckAnswer(tarvel::sim::ExecuteControl(line, sim, host));
    sim.Receive(version_request, now);
    now += std::chrono::seconds(1);
    sim.TakeDue(now);
    sim.TakeEvents();
  }
  return 0;
}
