/*
 * Checks when an edited configuration may be written and what the user is told when it may not.
 * Each case starts with a fresh WorkingRecord, applies its edits, and compares the unset slots,
 * the permission to write and the refusal text, which must agree with one another. Loading, taking
 * the default or setting all six slots opens the way.
 */
#include "operations/working_record.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tarvel {
namespace {

struct RecordCase {
  std::string name;
  std::function<void(WorkingRecord&)> edit;
  // These are the numbers the user sees; SetSlot counts from 0, so index 4 left out appears here
  // as 5.
  std::vector<int> unset;  // 1-based
  std::string refusal;     // what Save says instead of writing; empty: writable
};

class WorkingRecordTest : public ::testing::TestWithParam<RecordCase> {};

TEST_P(WorkingRecordTest, WritableOnlyOnceEverySlotWasLoadedOrSet) {
  const RecordCase& c = GetParam();
  WorkingRecord record;
  c.edit(record);
  EXPECT_EQ(record.UnsetSlots(), c.unset);
  EXPECT_EQ(record.Writable(), c.unset.empty());
  EXPECT_EQ(UnsetSlotsText(record), c.refusal);
}

// Passes the indices on unchecked, so that a case can also try ones that are out of range.
void SetSlots(WorkingRecord& record, std::initializer_list<int> indices) {
  for (const int index : indices) {
    record.SetSlot(index, DefaultSlotTiming());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Edits, WorkingRecordTest,
    ::testing::Values(
        RecordCase{"StartUp",
                   [](WorkingRecord&) {},
                   {1, 2, 3, 4, 5, 6},
                   "Nothing was written: User BPS 1, 2, 3, 4, 5 and 6 were never loaded or set. "
                   "Press Load first (or set every slot)."},
        RecordCase{"ListenFlagsAloneAreNotEnough",
                   [](WorkingRecord& r) { r.SetListen(1, 0); },
                   {1, 2, 3, 4, 5, 6},
                   "Nothing was written: User BPS 1, 2, 3, 4, 5 and 6 were never loaded or set. "
                   "Press Load first (or set every slot)."},
        RecordCase{"FiveSet",
                   [](WorkingRecord& r) {
                     SetSlots(r, {0, 1, 2, 3, 5});
                   },
                   {5},
                   "Nothing was written: User BPS 5 was never loaded or set. Press Load first "
                   "(or set every slot)."},
        RecordCase{"TwoMissing",
                   [](WorkingRecord& r) {
                     // Indices 1 and 4 are missing, hence slots 2 and 5, joined by "and" with a
                     // plural verb.
                     SetSlots(r, {0, 2, 3, 5});
                   },
                   {2, 5},
                   "Nothing was written: User BPS 2 and 5 were never loaded or set. Press Load "
                   "first (or set every slot)."},
        RecordCase{"IndicesOutsideTheSlotsChangeNothing",
                   [](WorkingRecord& r) {
                     // Seven calls, but -1 and 6 must be ignored. Counting calls instead of
                     // tracking slots would take this record for complete.
                     SetSlots(r, {-1, 6, 0, 1, 2, 3, 4});
                   },
                   {6},
                   "Nothing was written: User BPS 6 was never loaded or set. Press Load first "
                   "(or set every slot)."},
        RecordCase{"EverySlotSet",
                   [](WorkingRecord& r) {
                     SetSlots(r, {0, 1, 2, 3, 4, 5});
                   },
                   {},
                   ""},
        RecordCase{"Default", [](WorkingRecord& r) { r.SetDefault(); }, {}, ""},
        RecordCase{"Loaded", [](WorkingRecord& r) { r.Load(RepeaterConfig{}); }, {}, ""}),
    [](const auto& param_info) { return param_info.param.name; });

TEST(WorkingRecord, KeepsWhatWasLoadedSetAndTicked) {
  WorkingRecord record;
  RepeaterConfig loaded = DefaultConfig();
  loaded.slots[3] = TimingFromCodes(5, 2, 7, 3);
  // The edits come after the load and replace just what they name: slot 0 changes, while slot 3
  // keeps its loaded timing. The second argument of SetListen is the one that ends up in
  // listen_can1.
  record.Load(loaded);
  record.SetSlot(0, TimingFromCodes(1, 6, 7, 7));
  record.SetListen(0, 1);
  RepeaterConfig expected = loaded;
  expected.slots[0] = TimingFromCodes(1, 6, 7, 7);
  expected.listen_can1 = 1;
  EXPECT_EQ(record.config(), expected);
}

}  // namespace
}  // namespace tarvel
