#include "operations/config_save.h"

#include "device/commands.h"
#include "device/display_text.h"

namespace tarvel {

SlotWords WindowSlotWords() {
  return {[](int slot) { return "User BPS " + std::to_string(slot); }, SlotText};
}

std::vector<std::string> LeftAloneTexts(const PlannedWrite& plan, const SlotWords& words) {
  std::vector<std::string> texts;
  for (const int slot : plan.left_alone) {
    texts.push_back(words.slot(slot) + " already runs " +
                    words.rate(plan.config.slots[static_cast<std::size_t>(slot - 1)]) +
                    "; left as it is");
  }
  return texts;
}

bool SaveResult::succeeded() const {
  return outcome == SaveOutcome::kWritten || outcome == SaveOutcome::kUnchanged ||
         outcome == SaveOutcome::kPlanned;
}

SaveResult SaveConfiguration(SerialPort& port, const SaveRequest& request) {
  SaveResult result;
  const Outcome<RepeaterConfig> held = LoadConfig(port);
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
  if (request.dry_run) {
    result.outcome = SaveOutcome::kPlanned;
    return result;
  }
  if (SameWireContent(result.plan.config, result.held)) {
    result.outcome = SaveOutcome::kUnchanged;
    return result;
  }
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
