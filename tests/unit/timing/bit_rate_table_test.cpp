#include "timing/bit_rate_table.h"

#include <gtest/gtest.h>

namespace tarvel {
namespace {

TEST(ComputeBitRateTable, CountsRatesEntriesAndAcceptedCombinations) {
  const BitRateTable table = ComputeBitRateTable();
  EXPECT_EQ(table.Count(), 276);
  EXPECT_EQ(table.EntryCount(), 5252);
  EXPECT_EQ(table.Stats().combinations_enumerated, 256 * 8 * 8 * 8);
  EXPECT_EQ(table.Stats().combinations_accepted, 107397);
  EXPECT_EQ(table.Stats().pairs_inserted, 5252);
  EXPECT_EQ(table.Stats().pairs_replaced + table.Stats().pairs_kept, 102145);
}

}  // namespace
}  // namespace tarvel
