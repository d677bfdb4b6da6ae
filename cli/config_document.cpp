/*
 * Writes a repeater configuration with its buses as JSON text, and reads such text back with the
 * line of whatever is wrong. While the parser builds the tree, its callback feeds LineMap, which
 * notes where keys and elements start and whether a key is repeated. ReadDocument then walks the
 * tree through ReadSlot and ReadBuses; the first Problem ends the walk and names its place by JSON
 * pointer. ParseConfigDocument turns that pointer into a line through LineMap, so the pointers of
 * both sides must be built alike.
 */
#include "cli/config_document.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "cli/rate_text.h"
#include "cli/slot_assignment.h"
#include "operations/bus_description_check.h"
#include "operations/config_change.h"
#include "operations/json_writer.h"
#include "timing/text_format.h"

namespace tarvel::cli {
namespace {

using Json = nlohmann::json;

// Hands the parser one character at a time and remembers how far it has read, so that the line
// of each key and each container's start is known at the moment the parser reports it.
class TrackingIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  // A forward iterator must be default constructible; one made this way holds null pointers and
  // must not be dereferenced.
  TrackingIterator() = default;
  TrackingIterator(const char* position, const char** furthest)
      : position_(position), furthest_(furthest) {}
  // The parser may copy its iterators, so the mark lives outside them and is shared by pointer. It
  // only moves forward: reading the character at offset 4 sets it to offset 5, and reading an
  // earlier one again leaves it there.
  reference operator*() const {
    *furthest_ = std::max(*furthest_, position_ + 1);
    return *position_;
  }
  TrackingIterator& operator++() {
    ++position_;
    return *this;
  }
  TrackingIterator operator++(int) {
    TrackingIterator old = *this;
    ++position_;
    return old;
  }
  // Position alone decides, since the end iterator is recognised by it.
  friend bool operator==(const TrackingIterator& a, const TrackingIterator& b) {
    return a.position_ == b.position_;
  }

 private:
  const char* position_ = nullptr;
  // Points to a variable of the caller, which must outlive this iterator and its copies.
  const char** furthest_ = nullptr;
};

// The line on which each member and element of the document starts, by JSON pointer.
class LineMap {
 public:
  // The text is viewed, not copied: it must outlive the map and be the same buffer that the
  // iterators read, as Note subtracts pointers into it.
  explicit LineMap(std::string_view text) : text_(text) {}

  // For the parser's callback: the read position is just past the token that was reported (a
  // number has also taken the character after it).
  void Note(Json::parse_event_t event, const Json& parsed, const char* furthest) {
    const std::size_t read = static_cast<std::size_t>(furthest - text_.data());
    // Without the step back, a number at the end of a line would be placed on the next one,
    // because the newline after it has been read already.
    const std::size_t token_end =
        (event == Json::parse_event_t::value && parsed.is_number() && read > 0) ? read - 1 : read;
    // Counts the newlines up to the token's end. A JSON token holds no raw newline, so this is
    // also the line on which it starts. The count begins at the top of the text for every event,
    // which costs time on long documents.
    const int line =
        1 + static_cast<int>(std::count(text_.begin(), text_.begin() + token_end, '\n'));
    switch (event) {
      case Json::parse_event_t::object_start:
      case Json::parse_event_t::array_start:
        lines_.emplace(ChildPointer(), line);
        open_.push_back(Container{ChildPointer(), event == Json::parse_event_t::array_start, 0,
                                  std::string(), std::set<std::string>()});
        break;
      case Json::parse_event_t::key: {
        Container& object = open_.back();
        // Stored before ChildPointer is called, which reads it. It stays in force until the next
        // key, so it also names a container that opens as this member's value.
        object.key = parsed.get<std::string>();
        // The parsed tree has room for one value per key, so a repetition can be seen only here.
        // The set belongs to one object, which lets two slots both have a "seg_a". Only the first
        // repetition is kept for the report.
        if (!object.keys.insert(object.key).second && !repeated_) {
          repeated_ = std::make_pair(line, "key \"" + object.key + "\" given twice");
        }
        lines_.emplace(ChildPointer(), line);
        break;
      }
      case Json::parse_event_t::value:
        // A member's line was noted with its key, so only array elements are added here. The index
        // moves on after the pointer has been built from it.
        if (!open_.empty() && open_.back().array) {
          lines_.emplace(ChildPointer(), line);
          ++open_.back().index;
        }
        break;
      case Json::parse_event_t::object_end:
      case Json::parse_event_t::array_end:
        open_.pop_back();
        // A container that was an array element counts once it has closed: after the first slot
        // object ends, the next one becomes "/slots/1".
        if (!open_.empty() && open_.back().array) {
          ++open_.back().index;
        }
        break;
    }
  }

  // The line of the pointer, or of the nearest container holding it.
  int LineOf(std::string pointer) const {
    // Cuts the last part off until a noted pointer is left: "/slots/2/x" falls back to "/slots/2",
    // then to "/slots", then to the root. The result is 0 when even the root is unknown, as for a
    // document that is just the number 5.
    for (;;) {
      const auto found = lines_.find(pointer);
      if (found != lines_.end()) {
        return found->second;
      }
      const std::size_t slash = pointer.rfind('/');
      if (slash == std::string::npos) {
        return 0;
      }
      pointer.resize(slash);
    }
  }

  const std::optional<std::pair<int, std::string>>& repeated_key() const { return repeated_; }

 private:
  struct Container {
    std::string pointer;
    bool array = false;
    // The index of the element being read or, between elements, of the next one.
    int index = 0;
    std::string key;
    // The keys seen so far in this object, kept to find repetitions.
    std::set<std::string> keys;
  };

  // Keys go in as they are, without the escapes of standard JSON pointers. The readers below join
  // theirs the same way, so a key that contains a slash still finds its line.
  std::string ChildPointer() const {
    if (open_.empty()) {
      return "";
    }
    const Container& top = open_.back();
    return top.pointer + "/" + (top.array ? std::to_string(top.index) : top.key);
  }

  std::string_view text_;
  std::map<std::string, int> lines_;
  // The containers open at this moment, the innermost last.
  std::vector<Container> open_;
  std::optional<std::pair<int, std::string>> repeated_;
};

// Why a document is refused, and where.
struct Problem {
  // An empty pointer stands for the whole document.
  std::string pointer;
  std::string reason;
};

Outcome<Done, Problem> OnlyKnownKeys(const Json& object, const std::string& pointer,
                                     std::initializer_list<std::string_view> known) {
  // The library keeps an object's members sorted by key, so of several unknown keys the
  // alphabetically first is reported, not the first in the text.
  for (const auto& [key, value] : object.items()) {
    if (std::find(known.begin(), known.end(), key) == known.end()) {
      return Problem{pointer + "/" + key, "unknown key \"" + key + "\""};
    }
  }
  return Done{};
}

Outcome<std::int32_t, Problem> ReadInt(const Json& object, const std::string& pointer,
                                       const char* key, std::int64_t min, std::int64_t max) {
  const std::string where = pointer + "/" + key;
  const auto found = object.find(key);
  // A missing key has no line of its own, so the problem points at the object that lacks it; the
  // later problems point at the key.
  if (found == object.end()) {
    return Problem{pointer, std::string("\"") + key + "\" is missing"};
  }
  // Only integers pass: 15.0 is a floating point number to the parser and is refused, as are
  // strings and booleans.
  if (!found->is_number_integer()) {
    return Problem{where, std::string("\"") + key + "\" must be a whole number"};
  }
  const bool in_range =
      found->is_number_unsigned()
          ? found->get<std::uint64_t>() <= static_cast<std::uint64_t>(max)
          : found->get<std::int64_t>() >= min && found->get<std::int64_t>() <= max;
  if (!in_range) {
    return Problem{where, std::string("\"") + key + "\" must lie between " + std::to_string(min) +
                              " and " + std::to_string(max)};
  }
  // The value is narrowed without a further check, so callers must pass limits that fit into 32
  // bits.
  return static_cast<std::int32_t>(found->get<std::int64_t>());
}

// A listen mode: 1 for true, 0 for false, as the configuration holds it.
Outcome<std::int32_t, Problem> ReadBool(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end()) {
    return Problem{"", std::string("\"") + key + "\" is missing"};
  }
  if (!found->is_boolean()) {
    return Problem{std::string("/") + key, std::string("\"") + key + "\" must be true or false"};
  }
  return found->get<bool>() ? 1 : 0;
}

// The file holds whole percents, as the table lists them.
SamplePointQuery WholeSamplePoint(std::int32_t pct) {
  return SamplePointQuery{pct, 0, pct, std::to_string(pct)};
}

// The order matters: ReadSlot gives the first key the limit 255 and the others 7, and passes the
// codes on to TimingFromCodes by position.
constexpr std::array<const char*, 4> kCodeKeys{"prescaler", "seg_a", "seg_b", "seg_c"};

// One slot object of the document.
struct DocumentSlot {
  int number = 0;  // 1..6
  BitTiming timing;
  bool with_codes = false;  // the object names the codes
};

// Reads the rate and sample point, looks them up in the table, and takes the table's timing unless
// the object names codes. Named codes win over the table's, but must give the same two figures.
Outcome<DocumentSlot, Problem> ReadSlot(const Json& entry, const std::string& pointer,
                                        const BitRateTable& table) {
  if (!entry.is_object()) {
    return Problem{pointer, "each slot must be an object"};
  }
  if (const Outcome<Done, Problem> known = OnlyKnownKeys(
          entry, pointer,
          {"slot", "bit_rate_kbps", "sample_point_pct", "prescaler", "seg_a", "seg_b", "seg_c"});
      !known) {
    return known.error();
  }
  const Outcome<std::int32_t, Problem> number = ReadInt(entry, pointer, "slot", 1, kSlotCount);
  if (!number) {
    return number.error();
  }
  DocumentSlot slot;
  slot.number = *number;
  // Later problems about the table or the codes start with this, so that the reader sees the
  // slot's number and not only its place in the list.
  const std::string name = "slot " + std::to_string(*number) + ": ";
  const Outcome<std::int32_t, Problem> rate_kbps =
      ReadInt(entry, pointer, "bit_rate_kbps", 0, INT32_MAX);
  if (!rate_kbps) {
    return rate_kbps.error();
  }
  const Outcome<std::int32_t, Problem> sample_point_pct =
      ReadInt(entry, pointer, "sample_point_pct", 0, INT32_MAX);
  if (!sample_point_pct) {
    return sample_point_pct.error();
  }
  const Outcome<BitTiming, std::string> listed =
      FindTiming(table, *rate_kbps, WholeSamplePoint(*sample_point_pct));
  if (!listed) {
    // The lookup of the pair failed; asking for the rate alone tells which key to point at. If the
    // rate is in the table, the sample point is the one that does not fit.
    const bool rate_listed = FindRate(table, *rate_kbps).ok();
    return Problem{pointer + (rate_listed ? "/sample_point_pct" : "/bit_rate_kbps"),
                   name + listed.error()};
  }
  // One code is enough to require all four. With only "prescaler" given, the loop below fails at
  // "seg_a" and adds the hint to give all or none.
  const auto codes_given = std::count_if(kCodeKeys.begin(), kCodeKeys.end(),
                                         [&](const char* key) { return entry.contains(key); });
  slot.with_codes = codes_given != 0;
  if (codes_given == 0) {
    slot.timing = *listed;
    return slot;
  }
  std::array<std::int32_t, 4> codes{};
  for (std::size_t i = 0; i < kCodeKeys.size(); ++i) {
    const Outcome<std::int32_t, Problem> code =
        ReadInt(entry, pointer, kCodeKeys[i], 0, i == 0 ? 255 : 7);
    if (!code) {
      Problem problem = code.error();
      problem.reason = name + problem.reason;
      if (!entry.contains(kCodeKeys[i])) {
        problem.reason += " (give all four codes or none)";
      }
      return problem;
    }
    codes[i] = *code;
  }
  slot.timing =
      TimingFromCodes(static_cast<std::uint8_t>(codes[0]), static_cast<std::uint8_t>(codes[1]),
                      static_cast<std::uint8_t>(codes[2]), static_cast<std::uint8_t>(codes[3]));
  // The file states the timing twice, and neither statement may silently win. If the codes give
  // 250 kbit/s where the file says 500, the slot is refused. The problem points at "prescaler" on
  // behalf of the four codes.
  if (slot.timing.bit_rate_kbps != *rate_kbps ||
      slot.timing.sample_point_pct != *sample_point_pct) {
    return Problem{pointer + "/prescaler", name + "the codes " + CodesText(slot.timing) + " give " +
                                               SlotRateText(slot.timing) + ", not " +
                                               SlotRateText(*listed)};
  }
  return slot;
}

// The buses of a version 2 document, each figure a whole number in the unit its key names.
Outcome<std::vector<DocumentBus>, Problem> ReadBuses(const Json& list) {
  if (!list.is_array()) {
    return Problem{"/buses", "\"buses\" must be a list"};
  }
  std::vector<DocumentBus> buses;
  // Shared by the whole list, since a slot may serve one bus at most.
  std::array<bool, kSlotCount> served{};
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string pointer = "/buses/" + std::to_string(i);
    const Json& entry = list[i];
    if (!entry.is_object()) {
      return Problem{pointer, "each bus must be an object"};
    }
    if (const Outcome<Done, Problem> known =
            OnlyKnownKeys(entry, pointer,
                          {"slots", "length_mm", "cable_delay_ps_per_m", "node_delay_ps", "sjw_tq",
                           "oscillator_tolerance_ppm"});
        !known) {
      return known.error();
    }
    DocumentBus bus;
    const auto slots = entry.find("slots");
    if (slots == entry.end() || !slots->is_array() || slots->empty()) {
      return Problem{slots == entry.end() ? pointer : pointer + "/slots",
                     "\"slots\" must list the slots (1 to " + std::to_string(kSlotCount) +
                         ") that serve the bus"};
    }
    for (std::size_t k = 0; k < slots->size(); ++k) {
      const Json& slot = (*slots)[k];
      const std::string where = pointer + "/slots/" + std::to_string(k);
      // An integer above the signed 64-bit range turns negative in this conversion and so fails
      // the lower limit.
      if (!slot.is_number_integer() || slot.get<std::int64_t>() < 1 ||
          slot.get<std::int64_t>() > kSlotCount) {
        return Problem{where, "a bus's slots are numbers from 1 to " + std::to_string(kSlotCount)};
      }
      const int number = slot.get<int>();
      if (served[static_cast<std::size_t>(number - 1)]) {
        return Problem{where, "slot " + std::to_string(number) + " serves two buses"};
      }
      served[static_cast<std::size_t>(number - 1)] = true;
      bus.slots.push_back(number);
    }
    // Checks one figure and stores it in `out`, which keeps its value on failure. `out` is generic
    // so that the figures need not share one type.
    const auto read = [&](const char* key, std::int64_t max, auto& out) -> Outcome<Done, Problem> {
      const Outcome<std::int32_t, Problem> value = ReadInt(entry, pointer, key, 0, max);
      if (!value) {
        return value.error();
      }
      out = *value;
      return Done{};
    };
    const BusDescriptionRanges& r = kBusDescriptionRanges;
    // The braces run the five reads in this order before the loop looks at a result. A failure
    // does not stop the later reads, but the first one in the order is reported.
    for (const Outcome<Done, Problem>& taken :
         {read("length_mm", r.length_mm_max, bus.bus.length_mm),
          read("cable_delay_ps_per_m", r.cable_delay_ps_per_m_max, bus.bus.cable_delay_ps_per_m),
          read("node_delay_ps", r.node_delay_ps_max, bus.bus.node_delay_ps),
          read("sjw_tq", r.sjw_tq_max, bus.bus.sjw_tq),
          read("oscillator_tolerance_ppm", r.oscillator_tolerance_ppm_max,
               bus.bus.oscillator_tolerance_ppm)}) {
      if (!taken) {
        return taken.error();
      }
    }
    // Comes last, when each figure has passed its own range; a refusal here points at the bus as a
    // whole.
    if (const Outcome<Done, std::string> kept = CheckBusDescription(bus.bus); !kept) {
      return Problem{pointer, kept.error()};
    }
    buses.push_back(bus);
  }
  // An empty list is accepted and reads the same as no "buses" key.
  return buses;
}

Outcome<ConfigDocument, Problem> ReadDocument(const Json& root, const BitRateTable& table) {
  if (!root.is_object()) {
    return Problem{"", "the document must be a JSON object"};
  }
  const auto format = root.find("format");
  if (format == root.end() || !format->is_string() ||
      format->get<std::string>() != kConfigDocumentFormat) {
    return Problem{format == root.end() ? "" : "/format",
                   "\"format\" must be \"" + std::string(kConfigDocumentFormat) + "\""};
  }
  const Outcome<std::int32_t, Problem> version = ReadInt(root, "", "version", 1, INT32_MAX);
  if (!version) {
    return version.error();
  }
  // Must come before the check for unknown keys: a newer document may hold keys unknown here, and
  // its reader should be told to use a newer tarvelctl, not that a key is wrong.
  if (*version > kConfigDocumentVersion) {
    return Problem{"/version",
                   "version " + std::to_string(*version) + " is newer than this tarvelctl reads (" +
                       std::to_string(kConfigDocumentVersion) + "): use a newer tarvelctl"};
  }
  // Which keys are known depends on the version, so "buses" in a document of the version without
  // buses is refused as an unknown key.
  const Outcome<Done, Problem> known =
      *version == kConfigDocumentVersionWithoutBuses
          ? OnlyKnownKeys(root, "", {"format", "version", "slots", "listen_can0", "listen_can1"})
          : OnlyKnownKeys(root, "",
                          {"format", "version", "slots", "listen_can0", "listen_can1", "buses"});
  if (!known) {
    return known.error();
  }
  const auto slots = root.find("slots");
  if (slots == root.end() || !slots->is_array() || slots->size() != kSlotCount) {
    return Problem{slots == root.end() ? "" : "/slots",
                   "\"slots\" must list the " + std::to_string(kSlotCount) + " slots"};
  }
  ConfigDocument document;
  std::array<bool, kSlotCount> seen{};
  for (std::size_t i = 0; i < slots->size(); ++i) {
    const std::string pointer = "/slots/" + std::to_string(i);
    const Outcome<DocumentSlot, Problem> slot = ReadSlot((*slots)[i], pointer, table);
    if (!slot) {
      return slot.error();
    }
    const auto index = static_cast<std::size_t>(slot->number - 1);
    if (seen[index]) {
      return Problem{pointer + "/slot",
                     "slot " + std::to_string(slot->number) + " is listed twice"};
    }
    seen[index] = true;
    // The slot's own number decides where it goes, so the entries may be listed in any order.
    document.config.slots[index] = slot->timing;
    // Keeps the difference between codes that the file named and codes that came from the table.
    document.codes_given[index] = slot->with_codes;
  }
  // Each key is paired with a pointer to the field it fills, so one loop serves both modes.
  for (const auto& [key, mode] : {std::pair{"listen_can0", &document.config.listen_can0},
                                  std::pair{"listen_can1", &document.config.listen_can1}}) {
    const Outcome<std::int32_t, Problem> on = ReadBool(root, key);
    if (!on) {
      return on.error();
    }
    *mode = *on;
  }
  // Can be judged only once both modes are read; the problem is placed at the second of them.
  if (BothListenModes(document.config)) {
    return Problem{"/listen_can1", kBothListenModesText};
  }
  if (const auto found = root.find("buses"); found != root.end()) {
    Outcome<std::vector<DocumentBus>, Problem> buses = ReadBuses(*found);
    if (!buses) {
      return buses.error();
    }
    document.buses = std::move(buses).value();
  }
  return document;
}

// "parse error at line 3, column 5: syntax error while parsing ..." without its prefix and place.
std::string ParseErrorReason(const std::string& what) {
  // The first ": " ends the parser's prefix and place; later ones belong to the reason and stay. A
  // text without one is returned whole.
  const std::size_t place = what.find(": ");
  return place == std::string::npos ? what : what.substr(place + 2);
}

}  // namespace

std::string ConfigDocumentText(const RepeaterConfig& config,
                               const std::vector<DocumentBus>& buses) {
  JsonWriter document(2);
  document.BeginObject();
  document.Key("format").String(kConfigDocumentFormat);
  // ReadDocument refuses versions above its own, so a document without buses takes the version
  // that needs no knowledge of them.
  document.Key("version").Int(buses.empty() ? kConfigDocumentVersionWithoutBuses
                                            : kConfigDocumentVersion);
  document.Key("slots").BeginArray();
  for (int s = 0; s < kSlotCount; ++s) {
    const BitTiming& t = config.slots[static_cast<std::size_t>(s)];
    // Rate, sample point and codes are all written, and ReadSlot checks them against each other.
    // Whoever edits only the rate in the file must therefore change the codes too, or remove all
    // four.
    document.BeginObject()
        .Key("slot")
        .Int(s + 1)
        .Key("bit_rate_kbps")
        .Int(t.bit_rate_kbps)
        .Key("sample_point_pct")
        .Int(t.sample_point_pct)
        .Key("prescaler")
        .Int(t.prescaler)
        .Key("seg_a")
        .Int(t.seg_a)
        .Key("seg_b")
        .Int(t.seg_b)
        .Key("seg_c")
        .Int(t.seg_c)
        .EndObject();
  }
  document.EndArray();
  // Only 1 is written as true; any other value becomes false.
  document.Key("listen_can0").Bool(config.listen_can0 == 1);
  document.Key("listen_can1").Bool(config.listen_can1 == 1);
  // Goes with the version chosen above: the version without buses does not accept this key, not
  // even with an empty list.
  if (!buses.empty()) {
    document.Key("buses").BeginArray();
    for (const DocumentBus& bus : buses) {
      document.BeginObject().Key("slots").BeginArray();
      for (const int slot : bus.slots) {
        document.Int(slot);
      }
      document.EndArray()
          .Key("length_mm")
          .Int(bus.bus.length_mm)
          .Key("cable_delay_ps_per_m")
          .Int(bus.bus.cable_delay_ps_per_m)
          .Key("node_delay_ps")
          .Int(bus.bus.node_delay_ps)
          .Key("sjw_tq")
          .Int(bus.bus.sjw_tq)
          .Key("oscillator_tolerance_ppm")
          .Int(bus.bus.oscillator_tolerance_ppm)
          .EndObject();
    }
    document.EndArray();
  }
  document.EndObject();
  return document.str() + "\n";
}

ParsedConfigDocument ParseConfigDocument(std::string_view text, const BitRateTable& table) {
  // Shared by both iterators and the callback: reading moves it, and the callback passes its
  // current place to LineMap.
  const char* furthest = text.data();
  LineMap lines(text);
  Json root;
  try {
    root = Json::parse(TrackingIterator(text.data(), &furthest),
                       TrackingIterator(text.data() + text.size(), &furthest),
                       [&](int /*depth*/, Json::parse_event_t event, Json& parsed) {
                         lines.Note(event, parsed, furthest);
                         // False would make the parser drop the value from the tree.
                         return true;
                       });
  } catch (const Json::parse_error& error) {
    // error.byte counts from 1, so for byte 7 the first 6 characters are searched. An error at a
    // newline is thus placed on the line which that newline ends. The minimum covers an error at
    // the end of the text, where the count may lie past the last character.
    const std::size_t end = std::min(text.size(), error.byte == 0 ? 0 : error.byte - 1);
    const int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + end, '\n'));
    return DocumentProblem{line, ParseErrorReason(error.what())};
  }
  // Tested before the tree is read, since the tree no longer shows that a value was lost.
  if (lines.repeated_key()) {
    return DocumentProblem{lines.repeated_key()->first, lines.repeated_key()->second};
  }
  Outcome<ConfigDocument, Problem> document = ReadDocument(root, table);
  if (!document) {
    return DocumentProblem{lines.LineOf(document.error().pointer), document.error().reason};
  }
  return std::move(document).value();
}

// Appended piece by piece: GCC 12 at -O3 for mingw sees a false overlap in ":" + number.
std::string DocumentProblemText(std::string_view path, const DocumentProblem& problem) {
  std::string text(path);
  if (problem.line > 0) {
    text += ':';
    text += std::to_string(problem.line);
  }
  text += ": ";
  text += problem.reason;
  return text;
}

}  // namespace tarvel::cli
