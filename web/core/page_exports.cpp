// The functions the page's script calls (ccall/cwrap). Those that talk to the repeater suspend
// through Asyncify and must be called with {async: true}; the others return at once. Texts are
// returned in one buffer that the next call replaces: the script copies them at once.
#include <emscripten.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "device/display_text.h"
#include "device/firmware_image.h"
#include "link/serial_backend_web.h"
#include "timing/bit_rate_table.h"
#include "web/core/demo_backend.h"
#include "web/core/page_session.h"
#include "web/core/picker_text.h"

// clang-format off
EM_JS(void, tarvel_page_progress, (int kind, int value, const char* text), {
  if (Module.onUpdateProgress) Module.onUpdateProgress(kind, value, UTF8ToString(text));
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

class PageProgress final : public UpdateProgress {
 public:
  void SetRange(std::int32_t image_bytes) override { tarvel_page_progress(0, image_bytes, ""); }
  void SetPosition(std::int32_t acknowledged_bytes) override {
    tarvel_page_progress(1, acknowledged_bytes, "");
  }
  void SetStatus(std::string_view text) override {
    tarvel_page_progress(2, 0, std::string(text).c_str());
  }
};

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

EMSCRIPTEN_KEEPALIVE int tarvel_rate_count() {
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
    return Session().Connect(
               std::make_unique<DemoSerialBackend>(DemoRepeater(),
                                                   std::make_shared<BrowserClock>()),
               kDemoPortName, [] { return false; }, [] { return std::string("demo"); })
               ? 1
               : 0;
  }
  return Session().Connect(
             MakePlatformSerialBackend(), kWebSerialChosenPort, [] { return WebSerialLineLost(); },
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

EMSCRIPTEN_KEEPALIVE const char* tarvel_counter_text(int k) {
  return Hold(k >= 0 && k < kCounterCount ? CounterText(Session().counters().at(k))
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

EMSCRIPTEN_KEEPALIVE int tarvel_failure() {
  return static_cast<int>(Session().failure());
}

// Why a file of this size cannot be written (empty when it can); a double, since files may be
// larger than any int.
EMSCRIPTEN_KEEPALIVE const char* tarvel_image_problem(double bytes) {
  return Hold(ImageSizeProblem(static_cast<std::int64_t>(bytes)));
}

// Room for a picked image of `bytes` bytes, which the script fills before tarvel_update(1).
EMSCRIPTEN_KEEPALIVE std::uint8_t* tarvel_image_buffer(int bytes) {
  PickedImage().assign(static_cast<std::size_t>(bytes > 0 ? bytes : 0), 0);
  return PickedImage().data();
}

EMSCRIPTEN_KEEPALIVE int tarvel_carried_image_bytes() {
  return static_cast<int>(FirmwareImage().size());
}

EMSCRIPTEN_KEEPALIVE const char* tarvel_update_caption() {
  return Hold("F/W Update v" + std::to_string(kFirmwareImageMajor) + "." +
              std::to_string(kFirmwareImageMinor));
}

// picked: 1 for the image in tarvel_image_buffer, 0 for the carried one. Returns UpdateOutcome.
EMSCRIPTEN_KEEPALIVE int tarvel_update(int picked) {
  PageProgress progress;
  const std::span<const std::uint8_t> image =
      picked != 0 ? std::span<const std::uint8_t>(PickedImage()) : FirmwareImage();
  return static_cast<int>(Session().Update(image, progress));
}

}  // extern "C"
