// The functions the page's script calls (ccall/cwrap). Those that talk to the repeater suspend
// through Asyncify and must be called with {async: true}; the others return at once. Texts are
// returned in one buffer that the next call replaces: the script copies them at once.
#include <emscripten.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "device/crc16.h"
#include "device/display_text.h"
#include "device/firmware_image.h"
#include "link/serial_backend_web.h"
#include "operations/checked_update.h"
#include "operations/counter_value.h"
#include "operations/fault_text.h"
#include "operations/image_check.h"
#include "operations/update_text.h"
#include "timing/bit_rate_table.h"
#include "web/core/demo_backend.h"
#include "web/core/page_session.h"
#include "web/core/picker_text.h"

// clang-format off
EM_JS(void, tarvel_page_progress, (int kind, int value), {
  if (Module.onUpdateProgress) Module.onUpdateProgress(kind, value);
});
// clang-format on

namespace {

using namespace tarvel;
using namespace tarvel::web;

// The page's clock: the browser's monotonic milliseconds; a sleep gives the event loop back.
class BrowserClock final : public DemoClock {
 public:
  sim::SimTime Now() override {
    const std::chrono::duration<double, std::milli> since_load(emscripten_get_now());
    return sim::SimTime(std::chrono::duration_cast<sim::SimClock::duration>(since_load));
  }
  void Sleep(std::chrono::milliseconds duration) override {
    emscripten_sleep(static_cast<unsigned>(duration.count()));
  }
};

// What the page's progress callback gets as its first argument.
enum class ProgressKind { kRange, kPosition };

// The page words its own status from the figures ("Writing... 45 %") and the outcome.
class PageProgress final : public UpdateProgress {
 public:
  void SetRange(std::int32_t image_bytes) override {
    tarvel_page_progress(static_cast<int>(ProgressKind::kRange), image_bytes);
  }
  void SetPosition(std::int32_t acknowledged_bytes) override {
    tarvel_page_progress(static_cast<int>(ProgressKind::kPosition), acknowledged_bytes);
  }
  void SetStatus(std::string_view /*text*/) override {}
};

// The core's numbers that the page's script tells apart, as one JSON object, so that the script
// copies none of them.
std::string ConstantsJson() {
  const std::pair<const char*, int> constants[] = {
      {"progressRange", static_cast<int>(ProgressKind::kRange)},
      {"progressPosition", static_cast<int>(ProgressKind::kPosition)},
      {"failureLineLost", static_cast<int>(Failure::kLineLost)},
      {"slotCount", kSlotCount},
      {"counterCount", kCounterCount},
  };
  std::string json = "{";
  for (const auto& [name, value] : constants) {
    json += (json.size() > 1 ? ",\"" : "\"") + std::string(name) + "\":" + std::to_string(value);
  }
  return json + "}";
}

// Errors and bus-off: the counters that should stay still on a healthy bus.
bool CountsTrouble(int k) {
  const int kind = k % kCountersPerChannel;
  return kind == 2 || kind == 3;
}

// The page's bit-rate table: built when the page starts (tarvel_start), read by the pickers and
// the session for the life of the page.
BitRateTable& BitRates() {
  static BitRateTable table;
  return table;
}

PageSession& Session() {
  static PageSession session(BitRates());
  return session;
}

// The Demo's repeater keeps its state for the life of the page, as a real one does.
sim::Simulator& DemoRepeater() {
  static sim::Simulator simulator = MakeDemoSimulator();
  return simulator;
}

std::vector<std::uint8_t>& PickedImage() {
  static std::vector<std::uint8_t> image;
  return image;
}

// A text as a JSON string.
std::string JsonString(std::string_view text) {
  std::string json = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      json += escaped;
    } else {
      json += c;
    }
  }
  return json + "\"";
}

// The last update as the page draws it, in one JSON object: whether the repeater took the image
// (written) and all went well (succeeded), the status line, where a failed transfer stopped, the
// closing words, whether the version after was read, and the Failure of the exchange that
// failed (-1: none).
std::string& LastUpdateJson() {
  static std::string json = "{}";
  return json;
}

std::string UpdateJson(const CheckedUpdateResult& result, const PageSession& session) {
  const std::optional<Failure> failure = session.failure();
  auto boolean = [](bool value) { return std::string(value ? "true" : "false"); };
  return std::string("{\"written\":") + boolean(result.written()) +
         ",\"succeeded\":" + boolean(result.succeeded()) +
         ",\"status\":" + JsonString(UpdateStatusText(result)) +
         ",\"stoppedAt\":" + JsonString(StoppedAtText(result)) +
         ",\"message\":" + JsonString(session.message()) +
         ",\"versionRead\":" + boolean(result.version_after.has_value()) +
         ",\"failure\":" + std::to_string(failure ? static_cast<int>(*failure) : -1) + "}";
}

const char* Hold(std::string text) {
  static std::string held;
  held = std::move(text);
  return held.c_str();
}

const BitRateEntry* Rate(int position) {
  return BitRates().BitRateIndex(position);
}

const SamplePointEntry* Point(int rate_position, int point_position) {
  const BitRateEntry* rate = Rate(rate_position);
  if (rate == nullptr || point_position < 0 ||
      point_position >= static_cast<int>(rate->sample_points.size())) {
    return nullptr;
  }
  return &rate->sample_points[static_cast<std::size_t>(point_position)];
}

}  // namespace

extern "C" {

// Builds the table; returns how many rates it holds.
EMSCRIPTEN_KEEPALIVE int tarvel_start() {
  BitRates().BuildBitRateTable();
  return BitRates().BitRateCount();
}

EMSCRIPTEN_KEEPALIVE const char* tarvel_rate_text(int position) {
  const BitRateEntry* rate = Rate(position);
  return Hold(rate != nullptr ? RateItemText(*rate) : std::string());
}

EMSCRIPTEN_KEEPALIVE const char* tarvel_rate_note(int position) {
  const BitRateEntry* rate = Rate(position);
  return Hold(rate != nullptr ? RateErrorNote(*rate) : std::string());
}

EMSCRIPTEN_KEEPALIVE int tarvel_point_count(int rate_position) {
  const BitRateEntry* rate = Rate(rate_position);
  return rate != nullptr ? static_cast<int>(rate->sample_points.size()) : 0;
}

// column: 0 sample point, 1 real bit rate, 2 error, 3 codes.
EMSCRIPTEN_KEEPALIVE const char* tarvel_point_text(int rate_position, int point_position,
                                                   int column) {
  const SamplePointEntry* point = Point(rate_position, point_position);
  if (point == nullptr || column < 0 || column > 3) {
    return Hold({});
  }
  return Hold(
      PointColumnText(ToBitTiming(*Rate(rate_position), *point), static_cast<PointColumn>(column)));
}

// demo: 1 for the simulated repeater, 0 for the port the page's chooser returned.
EMSCRIPTEN_KEEPALIVE int tarvel_connect(int demo) {
  if (demo != 0) {
    return Session().Connect(std::make_unique<DemoSerialBackend>(DemoRepeater(),
                                                                 std::make_shared<BrowserClock>()),
                             kDemoPortName, [] { return std::string("demo"); })
               ? 1
               : 0;
  }
  return Session().Connect(MakePlatformSerialBackend(), kWebSerialChosenPort,
                           [] { return WebSerialOpenError(); })
             ? 1
             : 0;
}

EMSCRIPTEN_KEEPALIVE void tarvel_disconnect() {
  Session().Disconnect();
}

EMSCRIPTEN_KEEPALIVE int tarvel_connected() {
  return Session().connected() ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE int tarvel_read_version() {
  return Session().ReadVersion() ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE const char* tarvel_version_text() {
  return Hold(VersionText(Session().version().major, Session().version().minor));
}

EMSCRIPTEN_KEEPALIVE int tarvel_read_counters() {
  return Session().ReadCounters() ? 1 : 0;
}

// Counter k as the repeater counts it: unsigned 32-bit decimal, as tarvelctl shows it.
EMSCRIPTEN_KEEPALIVE const char* tarvel_counter_text(int k) {
  return Hold(k >= 0 && k < kCounterCount ? std::to_string(CounterValue(Session().counters(), k))
                                          : std::string());
}

EMSCRIPTEN_KEEPALIVE const char* tarvel_counter_label(int k) {
  return Hold(k >= 0 && k < kCounterCount ? std::string(CounterLabel(k)) : std::string());
}

EMSCRIPTEN_KEEPALIVE int tarvel_load() {
  return Session().Load() ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE int tarvel_save() {
  return Session().Save() ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE int tarvel_can_save() {
  return Session().can_save() ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE int tarvel_set_slot(int slot, int rate_position, int point_position) {
  return Session().SetSlot(slot, rate_position, point_position) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void tarvel_default() {
  Session().Default();
}

EMSCRIPTEN_KEEPALIVE void tarvel_click_listen(int channel) {
  Session().ClickListen(channel);
}

EMSCRIPTEN_KEEPALIVE const char* tarvel_slot_text(int slot) {
  if (slot < 0 || slot >= kSlotCount) {
    return Hold({});
  }
  return Hold(SlotText(Session().record().slots[static_cast<std::size_t>(slot)]));
}

EMSCRIPTEN_KEEPALIVE int tarvel_listen_box(int channel) {
  return Session().listen_box(channel) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE const char* tarvel_message() {
  return Hold(Session().message());
}

// How the exchange of the last failed operation ended (a Failure), -1 when none did.
EMSCRIPTEN_KEEPALIVE int tarvel_failure() {
  const std::optional<Failure> failure = Session().failure();
  return failure ? static_cast<int>(*failure) : -1;
}

// Why a file of this size cannot be written (empty when it can); a double, since files may be
// larger than any int.
EMSCRIPTEN_KEEPALIVE const char* tarvel_image_problem(double bytes) {
  const std::string problem = ImageSizeProblem(static_cast<std::int64_t>(bytes));
  return Hold(problem.empty() ? problem : "This file " + problem + ".");
}

// What the picked image looks like when it is recognisably no raw firmware image, and how to make
// one; empty when nothing was recognised.
EMSCRIPTEN_KEEPALIVE const char* tarvel_image_foreign() {
  return Hold(ForeignImageText(RecogniseImage(PickedImage())));
}

// 13597 as "13,597"; a double, as the script's numbers are.
EMSCRIPTEN_KEEPALIVE const char* tarvel_grouped(double value) {
  return Hold(GroupedNumber(std::llround(value)));
}

// The percentage the update shows after `offset` of `image_bytes` bytes.
EMSCRIPTEN_KEEPALIVE int tarvel_download_percent(int offset, int image_bytes) {
  return DownloadPercent(offset, image_bytes);
}

// "the carried image v1.3".
EMSCRIPTEN_KEEPALIVE const char* tarvel_carried_image_name() {
  return Hold("the carried image v" +
              VersionNumberText(FirmwareVersion{kFirmwareImageMajor, kFirmwareImageMinor}));
}

// Room for a picked image of `bytes` bytes, which the script fills before tarvel_update(1).
EMSCRIPTEN_KEEPALIVE std::uint8_t* tarvel_image_buffer(int bytes) {
  PickedImage().assign(static_cast<std::size_t>(bytes > 0 ? bytes : 0), 0);
  return PickedImage().data();
}

EMSCRIPTEN_KEEPALIVE int tarvel_carried_image_bytes() {
  return static_cast<int>(FirmwareImage().size());
}

// "0x1A2B": the CRC of the image an update would write (picked: as tarvel_update).
EMSCRIPTEN_KEEPALIVE const char* tarvel_image_crc(int picked) {
  return Hold(Crc16Text(
      Crc16(picked != 0 ? std::span<const std::uint8_t>(PickedImage()) : FirmwareImage())));
}

EMSCRIPTEN_KEEPALIVE const char* tarvel_constants() {
  return Hold(ConstantsJson());
}

EMSCRIPTEN_KEEPALIVE const char* tarvel_trace() {
  return Hold(Session().trace());
}

EMSCRIPTEN_KEEPALIVE int tarvel_counter_trouble(int k) {
  return k >= 0 && k < kCounterCount && CountsTrouble(k) ? 1 : 0;
}

// The picker's positions of a slot's timing: rate * 1000 + point, or -1 when the table holds
// none (zero codes, or codes read from a repeater that the table does not use).
EMSCRIPTEN_KEEPALIVE int tarvel_slot_position(int slot) {
  if (slot < 0 || slot >= kSlotCount) {
    return -1;
  }
  const auto found =
      FindInTable(BitRates(), Session().record().slots[static_cast<std::size_t>(slot)]);
  return found ? found->rate * 1000 + found->point : -1;
}

// Time quanta of one part of a table timing's bit (part: BitPart); 0 outside the table.
EMSCRIPTEN_KEEPALIVE int tarvel_point_quanta(int rate_position, int point_position, int part) {
  const SamplePointEntry* point = Point(rate_position, point_position);
  if (point == nullptr || part < 0 || part > static_cast<int>(BitPart::kSegmentC)) {
    return 0;
  }
  return QuantaOf(ToBitTiming(*Rate(rate_position), *point), static_cast<BitPart>(part));
}

// "Tarvel 1.3.0, build 1a2b3c4 of 2026-12-16".
EMSCRIPTEN_KEEPALIVE const char* tarvel_about() {
  return Hold(std::string("Tarvel ") + TARVEL_WEB_VERSION + ", build " + TARVEL_WEB_BUILD);
}

// picked: 1 for the image in tarvel_image_buffer, 0 for the carried one; write_foreign: 1 once the
// operator confirmed writing an image that looks like something else. Returns the
// CheckedUpdateOutcome; tarvel_update_result says the rest.
EMSCRIPTEN_KEEPALIVE int tarvel_update(int picked, int write_foreign) {
  PageProgress progress;
  const std::span<const std::uint8_t> image =
      picked != 0 ? std::span<const std::uint8_t>(PickedImage()) : FirmwareImage();
  const CheckedUpdateResult result = Session().Update(image, write_foreign != 0, progress);
  LastUpdateJson() = UpdateJson(result, Session());
  return static_cast<int>(result.outcome);
}

// How the last update ended, as UpdateJson words it.
EMSCRIPTEN_KEEPALIVE const char* tarvel_update_result() {
  return Hold(LastUpdateJson());
}

}  // extern "C"
