// A whole Save, once for every front end that writes configurations with a read-back (tarvelctl,
// the page): read what the repeater holds, plan the write (a slot that already runs the wanted
// rate and sample point keeps its codes), write only when that changes something, read it back
// and judge it. The front end keeps its words and controls: it names slots and rates its own way
// (SlotWords) and says the outcome in its style.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "device/repeater_config.h"
#include "link/outcome.h"
#include "operations/config_change.h"
#include "operations/config_write.h"

namespace tarvel {

class SerialPort;

// How a front end names a slot (1..kSlotCount) and a slot's rate in its sentences.
struct SlotWords {
  std::function<std::string(int slot)> slot;
  std::function<std::string(const BitTiming& timing)> rate;
};
// The window's words: "User BPS 5", "250 Kbps,  75 %".
SlotWords WindowSlotWords();

// "User BPS 5 already runs 250 Kbps,  75 %; left as it is" for each slot the plan left alone.
std::vector<std::string> LeftAloneTexts(const PlannedWrite& plan, const SlotWords& words);

struct SaveRequest {
  // What to write, from what the repeater holds: tarvelctl changes some slots of it, the page
  // writes its record as it is.
  std::function<RepeaterConfig(const RepeaterConfig& held)> wanted;
  // Slots whose codes the operator chose: written even where the repeater already runs the rate.
  std::array<bool, kSlotCount> codes_given = {};
  bool dry_run = false;  // read and plan, write nothing
  // Asked once the configuration is read, before anything is planned or written: true ends the
  // Save there.
  std::function<bool()> stop_requested = nullptr;
  SlotWords words = WindowSlotWords();  // for the notes
};

enum class SaveOutcome {
  kWritten,     // written, and the read-back holds it
  kUnchanged,   // the repeater already held it; nothing was written
  kPlanned,     // a dry run: planned, nothing written
  kStopped,     // stop_requested after the read; nothing was written
  kReadFailed,  // what the repeater holds could not be read; nothing was written
  kNotWritten,  // the write was not acknowledged and the read-back holds the old configuration
  kDiffers,     // the read-back holds neither the old nor the written configuration
  kUnknown,     // no read-back came after the write: the repeater may hold either
};

struct SaveResult {
  SaveOutcome outcome = SaveOutcome::kReadFailed;
  RepeaterConfig held;  // what the repeater held before (rates filled in); not on kReadFailed
  PlannedWrite plan;    // what was, or would be, written
  WriteResult write;    // the write and its read-back, when one was sent
  LinkFault fault;      // kReadFailed: why the read failed; after a write, write.fault
  // One sentence per slot left alone, in the request's words: "slot 5 already runs ...".
  std::vector<std::string> notes;

  // kWritten, kUnchanged or kPlanned: nothing went wrong.
  bool succeeded() const;
  // The repeater's configuration as far as the Save knows it: the read-back after a write, else
  // what it held before.
  const RepeaterConfig& now() const {
    return write.verdict == WriteVerdict::kWritten ? write.stored : held;
  }
};

// What a Save that succeeded (kWritten, kUnchanged) did, in these words, after "Success: ": what
// it wrote and that the read-back holds it ("wrote User BPS 2 (500 Kbps,  87 %) and the listen
// modes (CAN1 listening); the read-back holds them"), or that nothing needed writing. A write the
// repeater refused, or whose acknowledgement was lost, that the read-back shows says which.
std::string SavedText(const SaveResult& saved, const SlotWords& words);

// Runs the Save over port. Blocks for its exchanges (a read, and where something changes a write
// and a read-back).
SaveResult SaveConfiguration(SerialPort& port, const SaveRequest& request);

}  // namespace tarvel
