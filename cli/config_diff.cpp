/*
 * Compares two configurations field by field, keeps the differences as ready-made text, and
 * renders that list as sentences or as one JSON document. DiffConfigs lists slots first and the
 * listen modes after them, and ChangesReport keeps that order.
 */
#include "cli/config_diff.h"

#include "cli/json_writer.h"
#include "cli/rate_text.h"

namespace tarvel::cli {
namespace {

// The slot as shown, with its codes: two entries of one rate and sample point differ only there.
std::string SlotWithCodes(const BitTiming& t) {
  return SlotRateText(t) + " (codes " + CodesText(t) + ")";
}

// Only the low byte of each code counts: 3 and 259 differ by 256, which the mask removes, so they
// are equal here. The rate and sample point are not looked at.
bool SameCodes(const BitTiming& a, const BitTiming& b) {
  return ((a.prescaler ^ b.prescaler) & 0xFF) == 0 && ((a.seg_a ^ b.seg_a) & 0xFF) == 0 &&
         ((a.seg_b ^ b.seg_b) & 0xFF) == 0 && ((a.seg_c ^ b.seg_c) & 0xFF) == 0;
}

// Any value but 1 reads as off, in step with the comparison in DiffConfigs.
const char* OnOff(std::int32_t flag) {
  return flag == 1 ? "on" : "off";
}

}  // namespace

std::vector<ConfigChange> DiffConfigs(const RepeaterConfig& current, const RepeaterConfig& wanted) {
  std::vector<ConfigChange> changes;
  for (std::size_t s = 0; s < current.slots.size(); ++s) {
    if (!SameCodes(current.slots[s], wanted.slots[s])) {
      changes.push_back({"slot " + std::to_string(s + 1), SlotWithCodes(current.slots[s]),
                         SlotWithCodes(wanted.slots[s])});
    }
  }
  // A flag travels as one bit, set exactly when it is 1.
  if ((current.listen_can0 == 1) != (wanted.listen_can0 == 1)) {
    changes.push_back({"CAN0 listen mode", OnOff(current.listen_can0), OnOff(wanted.listen_can0)});
  }
  if ((current.listen_can1 == 1) != (wanted.listen_can1 == 1)) {
    changes.push_back({"CAN1 listen mode", OnOff(current.listen_can1), OnOff(wanted.listen_can1)});
  }
  return changes;
}

// In text form `written` is not consulted: a list that is not empty and no dry run yields "Written
// and read back", so call this only once that has happened. The JSON form shows both flags as
// given.
std::string ChangesReport(const std::vector<ConfigChange>& changes, bool dry_run, bool written,
                          bool json, const std::string& port) {
  if (json) {
    JsonWriter out;
    out.BeginObject().Key("port").String(port).Key("changes").BeginArray();
    for (const ConfigChange& change : changes) {
      out.BeginObject();
      out.Key("item").String(change.item);
      out.Key("before").String(change.before);
      out.Key("after").String(change.after);
      out.EndObject();
    }
    out.EndArray();
    out.Key("dry_run").Bool(dry_run).Key("written").Bool(written).EndObject();
    return out.str() + "\n";
  }
  std::string text;
  for (const ConfigChange& change : changes) {
    text += change.item + ": " + change.before + " -> " + change.after + "\n";
  }
  const std::string count =
      std::to_string(changes.size()) + (changes.size() == 1 ? " change" : " changes");
  // The empty list is tested before dry_run, so a dry run without differences also says "No
  // change".
  if (changes.empty()) {
    text += "No change: the repeater holds this configuration already; nothing written.\n";
  } else if (dry_run) {
    text += "Dry run: " + count + ", nothing written.\n";
  } else {
    text += "Written and read back: " + count + ".\n";
  }
  return text;
}

}  // namespace tarvel::cli
