/*
 * Words the differences between two configurations for tarvelctl. DiffConfigs decides what
 * differs, ChangeRows rewrites the rows that concern a slot, and ChangesReport prints rows as text
 * or JSON. CommandLineSlotWords hands the same wording to the operations layer as functions.
 */
#include "cli/change_report.h"

#include "cli/rate_text.h"
#include "operations/json_writer.h"
#include "timing/text_format.h"

namespace tarvel::cli {
namespace {

// The slot as shown, with its codes: two entries of one rate and sample point differ only there.
std::string SlotWithCodes(const BitTiming& t) {
  return SlotRateText(t) + " (codes " + CodesText(t) + ")";
}

}  // namespace

std::vector<ConfigChange> ChangeRows(const RepeaterConfig& current, const RepeaterConfig& planned) {
  std::vector<ConfigChange> rows = DiffConfigs(current, planned);
  for (ConfigChange& row : rows) {
    // Rows without a slot number keep the words DiffConfigs gave them. Slots count from 1 and the
    // array from 0.
    if (row.slot > 0) {
      const auto s = static_cast<std::size_t>(row.slot - 1);
      row.item = "slot " + std::to_string(row.slot);
      row.before = SlotWithCodes(current.slots[s]);
      row.after = SlotWithCodes(planned.slots[s]);
    }
  }
  return rows;
}

SlotWords CommandLineSlotWords() {
  return {[](int slot) { return "slot " + std::to_string(slot); }, SlotRateText};
}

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
  // Tested before dry_run, so a dry run that finds nothing to do says so instead of "0 changes".
  // The text goes by dry_run and the rows, not by written: outside a dry run, call this only after
  // the write was read back.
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
