#include "web/core/picker_points.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "timing/text_format.h"

namespace tarvel::web {
namespace {

const BitRateTable& Table() {
  static const BitRateTable table = ComputeBitRateTable();
  return table;
}

int RatePosition(std::int32_t kbps) {
  for (int r = 0; r < Table().BitRateCount(); ++r) {
    if (Table().BitRateIndex(r)->bit_rate_kbps == kbps) {
      return r;
    }
  }
  return -1;
}

BusDescription BusOf(std::int64_t metres) {
  BusDescription bus;
  bus.length_mm = metres * 1000;
  return bus;
}

// 500 kbit/s at 87 % by 5/4/7/1: 16 quanta of 125 ns, 13 of them up to the sample point. 100 m of
// 5 ns/m and 250 ns nodes take 2 x 750 ns = 12 quanta: just one left (df = 1/412); 110 m take 13.
TEST(PickerPointsTest, ATimingIsJudgedAgainstThePagesBus) {
  const BitTiming timing = TimingFromCodes(5, 4, 7, 1);
  const auto suits = nlohmann::json::parse(TimingJson(timing, BusOf(100)));
  EXPECT_EQ(suits["codes"], "5/4/7/1");
  EXPECT_EQ(suits["quanta"], nlohmann::json::parse("[1, 5, 8, 2]"));
  EXPECT_EQ(suits["quantaText"], "16 quanta of 125.0 ns: sync 1, prop 5, phase 1 8, phase 2 2");
  EXPECT_EQ(suits["tolerance"], "\u00b10.24 %");
  EXPECT_EQ(suits["longest"], "100.0 m");
  EXPECT_EQ(suits["suits"], true);
  EXPECT_EQ(suits["roundTrip"], 12);
  EXPECT_EQ(suits["verdict"],
            "Suits this bus: tolerates \u00b10.24 %, the bus needs \u00b10.10 %; the round trip "
            "takes 12 of the 13 quanta up to the sample point.");

  const auto too_long = nlohmann::json::parse(TimingJson(timing, BusOf(110)));
  EXPECT_EQ(too_long["suits"], false);
  EXPECT_EQ(too_long["roundTrip"], 13);
  EXPECT_EQ(too_long["longest"], "100.0 m") << "the longest bus does not hang on the length";
  EXPECT_EQ(too_long["verdict"],
            "Does not suit this bus: the round trip needs 13 quanta up to the sample point and the "
            "timing has 13: none left to resynchronise.");

  // Codes read from a repeater that give no whole kbit/s: drawn, not judged.
  const auto slow =
      nlohmann::json::parse(TimingJson(TimingFromCodes(255, 255, 255, 255), BusOf(0)));
  EXPECT_EQ(slow["judged"], false);
  EXPECT_EQ(slow["suits"], false);
}

TEST(PickerPointsTest, RatesAreMarkedByWhetherAnySamplePointSuits) {
  const auto near = nlohmann::json::parse(RateMarksJson(Table(), BusOf(0)));
  const auto far = nlohmann::json::parse(RateMarksJson(Table(), BusOf(100'000)));
  ASSERT_EQ(near.size(), static_cast<std::size_t>(Table().BitRateCount()));
  ASSERT_EQ(far.size(), near.size());
  EXPECT_EQ(near[static_cast<std::size_t>(RatePosition(1000))], true);
  EXPECT_EQ(near[static_cast<std::size_t>(RatePosition(125))], true);
  // 100 km: a round trip of 1 ms, longer than any bit the clock makes.
  for (const auto& mark : far) {
    EXPECT_EQ(mark, false);
  }
  // Each mark agrees with its rate's points as the list shows them.
  const int rate = RatePosition(800);
  const auto points = nlohmann::json::parse(RatePointsJson(Table(), rate, BusOf(40)));
  bool any = false;
  for (const auto& point : points) {
    any = any || point["suits"].get<bool>();
  }
  EXPECT_EQ(
      nlohmann::json::parse(RateMarksJson(Table(), BusOf(40)))[static_cast<std::size_t>(rate)],
      any);
  EXPECT_EQ(nlohmann::json::parse(RatePointsJson(Table(), -1, BusOf(0))).size(), 0U);
}

// What a slot holds is shown as it is, and said to be the table's entry only when its codes are.
TEST(PickerPointsTest, ASlotsOwnCodesAreToldApartFromTheTablesEntry) {
  const int rate = RatePosition(250);
  const BitRateEntry& entry = *Table().BitRateIndex(rate);
  std::size_t at75 = 0;
  while (entry.sample_points[at75].sample_point_pct != 75) {
    ++at75;
  }
  const BitTiming table_codes = ToBitTiming(entry, entry.sample_points[at75]);
  // The other of the two ways to 250 kbit/s at 75 %: 12 quanta of 16 cycles or 16 of 12.
  const BitTiming other =
      table_codes.prescaler == 15 ? TimingFromCodes(11, 2, 7, 3) : TimingFromCodes(15, 3, 3, 2);
  ASSERT_EQ(other.bit_rate_kbps, 250);
  ASSERT_EQ(other.sample_point_pct, 75);

  const auto own = nlohmann::json::parse(ShownJson(Table(), other, BusOf(10)));
  EXPECT_EQ(own["shown"], true);
  EXPECT_EQ(own["tableEntry"], false);
  EXPECT_EQ(own["codes"], CodesText(other));
  EXPECT_EQ(own["tableCodes"], CodesText(table_codes));
  EXPECT_EQ(own["position"], rate * 1000 + static_cast<int>(at75));
  EXPECT_EQ(own["codeValues"],
            nlohmann::json::parse("[" + std::to_string(other.prescaler) + "," +
                                  std::to_string(other.seg_a) + "," + std::to_string(other.seg_b) +
                                  "," + std::to_string(other.seg_c) + "]"));

  const auto listed = nlohmann::json::parse(ShownJson(Table(), table_codes, BusOf(10)));
  EXPECT_EQ(listed["tableEntry"], true);

  // Codes whose rate and sample point the table does not list, and the start-up zero codes.
  // 0/1/1/1: 7 quanta of one cycle, 6857 kbit/s.
  const auto unlisted =
      nlohmann::json::parse(ShownJson(Table(), TimingFromCodes(0, 1, 1, 1), BusOf(0)));
  EXPECT_EQ(unlisted["shown"], true);
  EXPECT_EQ(unlisted["position"], -1);
  EXPECT_EQ(unlisted["tableCodes"], "");
  EXPECT_EQ(nlohmann::json::parse(ShownJson(Table(), BitTiming{}, BusOf(0)))["shown"], false);
}

// For every rate on a 40 m bus: the best codes suit wherever one of the rate's listed sample points
// does, stand at the list's entry of their sample point, and are said to be the table's entry
// exactly when their codes are. On some rates they are other codes than the table's first pick.
TEST(PickerPointsTest, TheBestCodesForARateSuitTheBusWhereAnyEntryDoes) {
  const BusDescription bus = BusOf(40);
  const auto marks = nlohmann::json::parse(RateMarksJson(Table(), bus));
  int other_codes = 0;
  for (int rate = 0; rate < Table().BitRateCount(); ++rate) {
    const auto best = nlohmann::json::parse(BestCodesJson(Table(), rate, bus));
    ASSERT_EQ(best["shown"], true) << rate;
    if (marks[static_cast<std::size_t>(rate)].get<bool>()) {
      EXPECT_EQ(best["suits"], true) << best.dump();
    }
    const int position = best["position"];
    ASSERT_EQ(position / 1000, rate) << best.dump();
    const auto points = nlohmann::json::parse(RatePointsJson(Table(), rate, bus));
    const auto& entry = points[static_cast<std::size_t>(position % 1000)];
    EXPECT_EQ(entry["point"], best["point"]);
    EXPECT_EQ(best["tableCodes"], entry["codes"]);
    EXPECT_EQ(best["tableEntry"], best["codes"] == entry["codes"]) << best.dump();
    other_codes += best["tableEntry"].get<bool>() ? 0 : 1;
  }
  EXPECT_GT(other_codes, 0);
  EXPECT_EQ(nlohmann::json::parse(BestCodesJson(Table(), -1, bus))["shown"], false);
}

}  // namespace
}  // namespace tarvel::web
