/*
 * Carries out a Save in a fixed order: read, stop check, plan, dry-run check, comparison, then the
 * write with its read-back. The steps fill one SaveResult, whose outcome is set where the run
 * ends. The text functions turn the plan and the result into sentences, with slots and rates
 * worded by the caller's SlotWords.
 */
#include "operations/config_save.h"

#include "device/commands.h"
#include "operations/outcome_words.h"

namespace tarvel {

SlotWords WindowSlotWords() {
  return {[](int slot) { return "User BPS " + std::to_string(slot); }, SlotText};
}

std::vector<std::string> LeftAloneTexts(const PlannedWrite& plan, const SlotWords& words) {
  std::vector<std::string> texts;
  for (const int slot : plan.left_alone) {
    // Slots are numbered from 1, so slot 5 is slots[4]. For a slot left alone, plan.config holds
    // the repeater's own codes.
    texts.push_back(words.slot(slot) + " already runs " +
                    words.rate(plan.config.slots[static_cast<std::size_t>(slot - 1)]) +
                    "; left as it is");
  }
  return texts;
}

namespace {

// Compares the codes whole, without a mask; SavedText passes it two configurations that were both
// read from the repeater.
bool SameCodes(const BitTiming& a, const BitTiming& b) {
  return a.prescaler == b.prescaler && a.seg_a == b.seg_a && a.seg_b == b.seg_b &&
         a.seg_c == b.seg_c;
}

std::string ListenText(const RepeaterConfig& config) {
  if (config.listen_can0 != 0 && config.listen_can1 != 0) {
    return "both listening";
  }
  if (config.listen_can0 != 0) {
    return "CAN0 listening";
  }
  return config.listen_can1 != 0 ? "CAN1 listening" : "both off";
}

// "a", "a and b", "a, b and c".
std::string Listed(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
  }
  return text;
}

}  // namespace

std::string SavedText(const SaveResult& saved, const SlotWords& words) {
  // Expects a Save that ended in kWritten or kUnchanged, because every outcome but kWritten gets
  // this sentence.
  if (saved.outcome != SaveOutcome::kWritten) {
    return "the repeater already holds this configuration; nothing was written";
  }
  const RepeaterConfig& now = saved.now();
  std::vector<std::string> written;
  bool one_rate = true;
  for (std::size_t s = 0; s < now.slots.size(); ++s) {
    // Compares the rates as worded, not their codes, so slots with different codes can still count
    // as one rate.
    one_rate = one_rate && words.rate(now.slots[s]) == words.rate(now.slots[0]);
    if (!SameCodes(saved.held.slots[s], now.slots[s])) {
      written.push_back(words.slot(static_cast<int>(s) + 1) + " (" + words.rate(now.slots[s]) +
                        ")");
    }
  }
  // Merges the list only when every slot changed and all read alike; otherwise the changed slots
  // are named one by one.
  if (written.size() == now.slots.size() && one_rate) {
    written = {"all six slots (" + words.rate(now.slots[0]) + ")"};
  }
  if (saved.held.listen_can0 != now.listen_can0 || saved.held.listen_can1 != now.listen_can1) {
    written.push_back("the listen modes (" + ListenText(now) + ")");
  }
  // The merged slots count as one item and give "it"; with the listen modes added there are two,
  // which gives "them".
  std::string text = "wrote " +
                     (written.empty() ? std::string("the configuration") : Listed(written)) +
                     "; the read-back holds " + (written.size() > 1 ? "them" : "it");
  // The read-back has already shown the write took effect, so a missing acknowledgement only adds
  // a remark.
  if (!saved.write.acknowledged) {
    text += saved.write.fault.failure == Failure::kRefused
                ? ", although the repeater answered the write with a refusal"
                : " (its acknowledgement was lost on the way)";
  }
  return text;
}

bool SaveResult::succeeded() const {
  return outcome == SaveOutcome::kWritten || outcome == SaveOutcome::kUnchanged ||
         outcome == SaveOutcome::kPlanned;
}

// request.wanted must hold a function, as it is called without a test; stop_requested may be
// empty.
SaveResult SaveConfiguration(SerialPort& port, const SaveRequest& request) {
  SaveResult result;
  const Outcome<RepeaterConfig> held = LoadConfig(port);
  // The outcome keeps its initial kReadFailed.
  if (!held) {
    result.fault = held.fault();
    return result;
  }
  result.held = *held;
  if (request.stop_requested && request.stop_requested()) {
    result.outcome = SaveOutcome::kStopped;
    return result;
  }
  result.plan = PlanWrite(result.held, request.wanted(result.held), request.codes_given);
  result.notes = LeftAloneTexts(result.plan, request.words);
  // Tested before the comparison, so a dry run reports kPlanned even when nothing would change.
  if (request.dry_run) {
    result.outcome = SaveOutcome::kPlanned;
    return result;
  }
  // Compares the plan, not the request: a request that only brings other codes for a rate already
  // running ends here, unless codes_given names the slot.
  if (SameWireContent(result.plan.config, result.held)) {
    result.outcome = SaveOutcome::kUnchanged;
    return result;
  }
  // The held configuration goes along so that an unchanged read-back can be recognised as
  // kNotWritten.
  result.write = WriteAndVerify(port, result.plan.config, result.held);
  result.fault = result.write.fault;
  switch (result.write.verdict) {
    case WriteVerdict::kWritten:
      result.outcome = SaveOutcome::kWritten;
      break;
    case WriteVerdict::kNotWritten:
      result.outcome = SaveOutcome::kNotWritten;
      break;
    case WriteVerdict::kDiffers:
      result.outcome = SaveOutcome::kDiffers;
      break;
    case WriteVerdict::kUnknown:
      result.outcome = SaveOutcome::kUnknown;
      break;
  }
  return result;
}

}  // namespace tarvel
