// The functions the page's script calls (ccall/cwrap). Those that talk to the repeater suspend
// through Asyncify and must be called with {async: true}; the others return at once. Texts are
// returned in one buffer that the next call replaces: the script copies them at once. What the page
// draws comes in few calls: the page's fixed facts once, and after each operation one snapshot of
// the session as JSON.
#include <emscripten.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "device/crc16.h"
#include "device/firmware_image.h"
#include "device/version_text.h"
#include "link/serial_backend_web.h"
#include "operations/bus_description_check.h"
#include "operations/bus_reading.h"
#include "operations/checked_update.h"
#include "operations/counter_change.h"
#include "operations/counter_value.h"
#include "operations/fault_text.h"
#include "operations/image_check.h"
#include "operations/image_manifest.h"
#include "operations/json_writer.h"
#include "operations/number_text.h"
#include "operations/outcome_words.h"
#include "operations/update_text.h"
#include "timing/bit_rate_table.h"
#include "timing/bus_description.h"
#include "web/core/demo_backend.h"
#include "web/core/manifest_file.h"
#include "web/core/page_session.h"
#include "web/core/picked_image.h"
#include "web/core/picker_points.h"
#include "web/core/picker_text.h"
#include "web/core/result_json.h"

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

// The picked image's SHA-256 as the page computed it (Web Crypto), for its manifest's check;
// empty until the page gives it for the image in the buffer.
std::string& PickedImageSha256() {
  static std::string sha256;
  return sha256;
}

// The manifest chosen beside the picked image, once it was read and taken.
std::optional<ImageManifest>& PickedManifest() {
  static std::optional<ImageManifest> manifest;
  return manifest;
}

std::vector<std::uint8_t>& ManifestBytes() {
  static std::vector<std::uint8_t> bytes;
  return bytes;
}

const char* Hold(std::string text) {
  static std::string held;
  held = std::move(text);
  return held.c_str();
}

const BitRateEntry* Rate(int position) {
  return BitRates().BitRateIndex(position);
}

const char* Hold(const JsonWriter& json) {
  return Hold(json.str());
}

// The bus the picker judges timings against, as the page last described it.
BusDescription& PickerBus() {
  static BusDescription bus;
  return bus;
}

// What a dry run found the update would do: "write", "same" (the repeater already runs the
// manifest's version), "downgrade" (it runs a newer one); "" when it would do nothing else.
std::string UpdateStep(CheckedUpdateOutcome outcome) {
  switch (outcome) {
    case CheckedUpdateOutcome::kPlanned:
      return "write";
    case CheckedUpdateOutcome::kSkipped:
      return "same";
    case CheckedUpdateOutcome::kDowngradeRefused:
      return "downgrade";
    default:
      return {};
  }
}

std::string VersionOrNothing(const std::optional<FirmwareVersion>& version) {
  return version ? VersionNumberText(*version) : std::string();
}

const char* HoldResult(const PageResult& result) {
  return Hold(web::ResultJson(result));
}

// How an update ended, as the page draws it: the result, the CheckedUpdateOutcome ("outcome"),
// whether the repeater took the whole image (written) and all went well (succeeded), the status
// line ("Update complete", "Update failed"; empty when nothing was written), where a failed
// transfer stopped, whether the version after was read (the state's version is then that one),
// what a dry run found, and the versions before and in the manifest.
const char* UpdateJson(const PageUpdate& ended) {
  const CheckedUpdateResult& result = ended.update;
  JsonWriter json = JsonWriter::Compact();
  json.BeginObject();
  WriteResult(json, ended.ended);
  json.Key("outcome")
      .Int(static_cast<int>(result.outcome))
      .Key("written")
      .Bool(result.written())
      .Key("succeeded")
      .Bool(result.succeeded())
      .Key("status")
      .String(UpdateStatusText(result))
      .Key("stoppedAt")
      .String(StoppedAtText(result))
      .Key("versionRead")
      .Bool(result.version_after.has_value())
      .Key("step")
      .String(UpdateStep(result.outcome))
      .Key("versionBefore")
      .String(VersionOrNothing(result.version_before))
      .Key("imageVersion")
      .String(VersionOrNothing(result.expected_version))
      .EndObject();
  return Hold(json);
}

// What the counter model made of the last read: "changes", one per counter ({"change": N,
// "rate": "812.500", "rising": it rose, "trouble": a trouble counter that rose, "wrapped": it
// passed 2^32 on the way}), "restarted", and "reading", its lines in words ({"text": ...,
// "verdict": "quiet", "healthy", "trouble" or "restarted"}); empty after a connection's first
// read.
void WriteCounterReading(JsonWriter& json, const PageSession& session) {
  const std::optional<CounterComparison>& change = session.counter_change();
  json.Key("changes").BeginArray();
  for (int k = 0; change && k < kCounterCount; ++k) {
    const CounterStep& step = change->counters[static_cast<std::size_t>(k)];
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.3f", step.rate_per_s);
    json.BeginObject()
        .Key("change")
        .Int(static_cast<long long>(step.change))
        .Key("rate")
        .String(rate)
        .Key("rising")
        .Bool(step.change > 0)
        .Key("trouble")
        .Bool(RoseInTrouble(*change, k))
        .Key("wrapped")
        .Bool(step.wrapped)
        .EndObject();
  }
  json.EndArray().Key("restarted").Bool(change && change->restarted).Key("reading").BeginArray();
  if (const std::optional<BusReading>& reading = session.bus_reading()) {
    if (reading->restarted) {
      json.BeginObject().Key("text").String(kRestartedText).Key("verdict").String("restarted");
      json.EndObject();
    }
    for (const ChannelReading& channel : reading->channels) {
      json.BeginObject()
          .Key("text")
          .String(channel.Text())
          .Key("verdict")
          .String(VerdictName(channel.verdict))
          .EndObject();
    }
  }
  json.EndArray();
}

}  // namespace

extern "C" {

// Builds the table; returns how many rates it holds.
EMSCRIPTEN_KEEPALIVE int tarvel_start() {
  BitRates().BuildBitRateTable();
  return BitRates().BitRateCount();
}

// What never changes while the page is open: the core's numbers that the script tells apart (so
// that it copies none of them), the counters' labels, the carried image and the build.
EMSCRIPTEN_KEEPALIVE const char* tarvel_facts() {
  JsonWriter json = JsonWriter::Compact();
  json.BeginObject()
      .Key("progressRange")
      .Int(static_cast<int>(ProgressKind::kRange))
      .Key("progressPosition")
      .Int(static_cast<int>(ProgressKind::kPosition))
      .Key("failureLineLost")
      .Int(static_cast<int>(Failure::kLineLost))
      .Key("imageForeign")  // the verdict on an image that looks like another kind of file
      .Int(static_cast<int>(ImageProblem::kForeign))
      .Key("slotCount")
      .Int(kSlotCount)
      .Key("counterCount")
      .Int(kCounterCount)
      .Key("manifestBytes")  // the most of a chosen manifest's file the page reads
      .Int(kMaxManifestFileBytes);
  json.Key("counterLabels").BeginArray();
  for (int k = 0; k < kCounterCount; ++k) {
    json.String(CounterLabel(k));
  }
  json.EndArray()
      .Key("carriedName")  // "the carried image v1.3"
      .String("the carried image v" +
              VersionNumberText(FirmwareVersion{kFirmwareImageMajor, kFirmwareImageMinor}))
      .Key("carriedBytes")
      .Int(static_cast<long long>(FirmwareImage().size()))
      .Key("about")  // "Tarvel 1.3.0, build 1a2b3c4 of 2026-12-16"
      .String(std::string("Tarvel ") + TARVEL_WEB_VERSION + ", build " + TARVEL_WEB_BUILD)
      .EndObject();
  return Hold(json);
}

// The session as the page draws it, in one snapshot; counters: unsigned 32-bit decimals, as
// tarvelctl shows them.
EMSCRIPTEN_KEEPALIVE const char* tarvel_state() {
  const PageSession& session = Session();
  JsonWriter json = JsonWriter::Compact();
  json.BeginObject()
      .Key("connected")
      .Bool(session.connected())
      .Key("canSave")
      .Bool(session.can_save())
      .Key("version")
      .String(VersionText(session.version().major, session.version().minor));
  json.Key("slots").BeginArray();
  for (const BitTiming& slot : session.record().slots) {
    json.String(SlotText(slot));
  }
  json.EndArray()
      .Key("listen")
      .BeginArray()
      .Bool(session.listen_box(0))
      .Bool(session.listen_box(1))
      .EndArray();
  json.Key("counters").BeginArray();
  for (int k = 0; k < kCounterCount; ++k) {
    json.String(std::to_string(CounterValue(session.counters(), k)));
  }
  json.EndArray();
  WriteCounterReading(json, session);
  json.EndObject();
  return Hold(json);
}

// The picker's rates: [{"text": "1000 Kbps", "note": "exact"}, ...].
EMSCRIPTEN_KEEPALIVE const char* tarvel_rates() {
  JsonWriter json = JsonWriter::Compact();
  json.BeginArray();
  for (int r = 0; r < BitRates().BitRateCount(); ++r) {
    const BitRateEntry& rate = *Rate(r);
    json.BeginObject()
        .Key("text")
        .String(RateItemText(rate))
        .Key("note")
        .String(RateErrorNote(rate))
        .EndObject();
  }
  json.EndArray();
  return Hold(json);
}

// The bus the picker judges against, each figure in its unit (doubles, as the script's numbers are;
// whole numbers). A result (WriteResult): not ok, with why, when it cannot be taken, and the
// picker then keeps the bus it had.
EMSCRIPTEN_KEEPALIVE const char* tarvel_set_bus(double length_mm, double cable_delay_ps_per_m,
                                                double node_delay_ps, double sjw_tq,
                                                double oscillator_ppm) {
  BusDescription bus;
  bus.length_mm = std::llround(length_mm);
  bus.cable_delay_ps_per_m = std::llround(cable_delay_ps_per_m);
  bus.node_delay_ps = std::llround(node_delay_ps);
  bus.sjw_tq = static_cast<std::int32_t>(std::lround(sjw_tq));
  bus.oscillator_tolerance_ppm = std::llround(oscillator_ppm);
  if (const Outcome<Done, std::string> kept = CheckBusDescription(bus); !kept) {
    return HoldResult({false, kept.error()});
  }
  PickerBus() = bus;
  return HoldResult({});
}

// The sample points of one rate, each judged against the picker's bus (TimingJson); empty outside
// the table.
EMSCRIPTEN_KEEPALIVE const char* tarvel_rate_points(int rate_position) {
  return Hold(RatePointsJson(BitRates(), rate_position, PickerBus()));
}

// For each rate, whether any of its sample points suits the picker's bus.
EMSCRIPTEN_KEEPALIVE const char* tarvel_rate_marks() {
  return Hold(RateMarksJson(BitRates(), PickerBus()));
}

// A slot's own timing as the picker shows it (ShownJson), whatever codes it holds.
EMSCRIPTEN_KEEPALIVE const char* tarvel_slot_timing(int slot) {
  const BitTiming none{};
  const BitTiming& timing = slot >= 0 && slot < kSlotCount
                                ? Session().record().slots[static_cast<std::size_t>(slot)]
                                : none;
  return Hold(ShownJson(BitRates(), timing, PickerBus()));
}

// The best codes for the rate at this position on the picker's bus (ShownJson).
EMSCRIPTEN_KEEPALIVE const char* tarvel_best_codes(int rate_position) {
  return Hold(BestCodesJson(BitRates(), rate_position, PickerBus()));
}

// The operations below return how they ended as a result (WriteResult).

// demo: 1 for the simulated repeater, 0 for the port the page's chooser returned.
EMSCRIPTEN_KEEPALIVE const char* tarvel_connect(int demo) {
  if (demo != 0) {
    return HoldResult(Session().Connect(
        std::make_unique<DemoSerialBackend>(DemoRepeater(), std::make_shared<BrowserClock>()),
        kDemoPortName));
  }
  return HoldResult(Session().Connect(MakePlatformSerialBackend(), kWebSerialChosenPort));
}

EMSCRIPTEN_KEEPALIVE void tarvel_disconnect() {
  Session().Disconnect();
}

EMSCRIPTEN_KEEPALIVE const char* tarvel_read_version() {
  return HoldResult(Session().ReadVersion());
}

EMSCRIPTEN_KEEPALIVE const char* tarvel_read_counters() {
  // The page's clock, as the Demo's repeater has it, so that rates are over the time that passed.
  return HoldResult(Session().ReadCounters(emscripten_get_now() / 1000));
}

EMSCRIPTEN_KEEPALIVE const char* tarvel_load() {
  return HoldResult(Session().Load());
}

EMSCRIPTEN_KEEPALIVE const char* tarvel_save() {
  return HoldResult(Session().Save());
}

// Not ok when the positions name no timing of the table (the page's picker offers none such, so
// it has nothing to say of it).
EMSCRIPTEN_KEEPALIVE const char* tarvel_set_slot(int slot, int rate_position, int point_position) {
  return HoldResult({Session().SetSlot(slot, rate_position, point_position)});
}

// The slot takes these codes as they are (the best for the bus); not ok when the controller does
// not take them.
EMSCRIPTEN_KEEPALIVE const char* tarvel_set_slot_codes(int slot, int prescaler, int seg_a,
                                                       int seg_b, int seg_c) {
  return HoldResult(
      {Session().SetSlotCodes(slot, BitTiming{0, 0, prescaler, seg_a, seg_b, seg_c})});
}

EMSCRIPTEN_KEEPALIVE void tarvel_default() {
  Session().Default();
}

EMSCRIPTEN_KEEPALIVE void tarvel_click_listen(int channel) {
  Session().ClickListen(channel);
}

// Whether a file of this size can be written, as a result (WriteResult) that says why not; a
// double, since files may be larger than any int.
EMSCRIPTEN_KEEPALIVE const char* tarvel_image_problem(double bytes) {
  const Outcome<Done, std::string> size = CheckImageSize(static_cast<std::int64_t>(bytes));
  return HoldResult(size ? PageResult{} : PageResult{false, "This file " + size.error() + "."});
}

// The picked image checked as the update will check it, before anything is sent
// (CheckPickedImage); sha256: the page's Web Crypto digest of the image, hexadecimal, kept for the
// update. A result (WriteResult), ok when the image is accepted, with "verdict" (the
// ImageProblem that refused it, -1 when accepted) and "question": for an image that looks like
// another kind of file, what it looks like and how to make a raw image ('' otherwise).
EMSCRIPTEN_KEEPALIVE const char* tarvel_image_check(const char* sha256) {
  PickedImageSha256() = sha256;
  const PickedImageCheck check =
      CheckPickedImage(PickedImage(), PickedManifest(), PickedImageSha256());
  JsonWriter json = JsonWriter::Compact();
  json.BeginObject();
  WriteResult(json, check.result);
  json.Key("verdict")
      .Int(check.problem ? static_cast<int>(*check.problem) : -1)
      .Key("question")
      .String(check.question)
      .EndObject();
  return Hold(json);
}

// Room for up to `bytes` bytes of a chosen manifest's file, which the script fills before
// tarvel_take_manifest.
EMSCRIPTEN_KEEPALIVE std::uint8_t* tarvel_manifest_buffer(int bytes) {
  ManifestBytes().assign(static_cast<std::size_t>(bytes > 0 ? bytes : 0), 0);
  return ManifestBytes().data();
}

// Reads the manifest in tarvel_manifest_buffer (the file `name` of `size` bytes) for the picked
// image's updates; a file that is no manifest leaves none. A result (WriteResult): ok with the
// panel's summary as its text, "version" ("1.4") and "image" (the image's name that it names);
// else why the file is not taken, and both ''.
EMSCRIPTEN_KEEPALIVE const char* tarvel_take_manifest(const char* name, double size) {
  const std::vector<std::uint8_t>& bytes = ManifestBytes();
  Outcome<ImageManifest, std::string> read =
      ReadManifestFile(name, std::llround(size),
                       std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  PickedManifest().reset();
  JsonWriter json = JsonWriter::Compact();
  json.BeginObject();
  if (!read) {
    WriteResult(json, {false, read.error()});
  } else {
    PickedManifest() = std::move(*read);
    WriteResult(json, {true, ManifestSummaryText(*PickedManifest())});
  }
  json.Key("version")
      .String(PickedManifest() ? VersionNumberText(PickedManifest()->version) : std::string())
      .Key("image")
      .String(PickedManifest() ? PickedManifest()->image : std::string())
      .EndObject();
  return Hold(json);
}

// The picked image is written without a manifest again.
EMSCRIPTEN_KEEPALIVE void tarvel_drop_manifest() {
  PickedManifest().reset();
}

// 13597 as "13,597"; a double, as the script's numbers are.
EMSCRIPTEN_KEEPALIVE const char* tarvel_grouped(double value) {
  return Hold(GroupedNumber(std::llround(value)));
}

// "1 byte", "13,597 bytes"; a double, as the script's numbers are.
EMSCRIPTEN_KEEPALIVE const char* tarvel_byte_count(double bytes) {
  return Hold(ByteCount(std::llround(bytes)));
}

// The percentage the update shows after `offset` of `image_bytes` bytes.
EMSCRIPTEN_KEEPALIVE int tarvel_download_percent(int offset, int image_bytes) {
  return DownloadPercent(offset, image_bytes);
}

// Room for a picked image of `bytes` bytes, which the script fills before tarvel_update(1).
EMSCRIPTEN_KEEPALIVE std::uint8_t* tarvel_image_buffer(int bytes) {
  PickedImageSha256().clear();
  PickedImage().assign(static_cast<std::size_t>(bytes > 0 ? bytes : 0), 0);
  return PickedImage().data();
}

// "0x1A2B": the CRC of the image an update would write (picked: as tarvel_update).
EMSCRIPTEN_KEEPALIVE const char* tarvel_image_crc(int picked) {
  return Hold(Crc16Text(
      Crc16(picked != 0 ? std::span<const std::uint8_t>(PickedImage()) : FirmwareImage())));
}

EMSCRIPTEN_KEEPALIVE const char* tarvel_trace() {
  return Hold(Session().trace());
}

// picked: 1 for the image in tarvel_image_buffer (checked against the manifest taken, if any, with
// the SHA-256 tarvel_image_check was given), 0 for the carried one; write_foreign: 1 once the
// operator confirmed writing an image that looks like something else; rewrite_same_version and
// allow_downgrade: 1 once the operator confirmed writing a manifest's version into a repeater that
// already runs it, or runs a newer one; dry_run: 1 to read the version and say what the update
// would do, writing nothing. Returns how it ended (UpdateJson).
EMSCRIPTEN_KEEPALIVE const char* tarvel_update(int picked, int write_foreign,
                                               int rewrite_same_version, int allow_downgrade,
                                               int dry_run) {
  PageProgress progress;
  const UpdateImage image = picked != 0
                                ? UpdateImage{PickedImage(), PickedManifest(), PickedImageSha256()}
                                : UpdateImage{FirmwareImage()};
  const UpdateChoices choices{.write_foreign = write_foreign != 0,
                              .rewrite_same_version = rewrite_same_version != 0,
                              .allow_downgrade = allow_downgrade != 0,
                              .dry_run = dry_run != 0};
  return UpdateJson(Session().Update(image, choices, progress));
}

}  // extern "C"
