/*
 * Runs RepeaterSource against a FakePlant. A test sets the model's counters and moves the plant's
 * clock, calls Scrape, then checks the result together with the opens, requests and log lines that
 * were recorded. Most tests run in a single thread; the last one holds a read half way with the
 * plant's hook, so that a second scrape has to meet it.
 */
#include "cli/exporter/repeater_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <thread>

#include "device/command_codes.h"
#include "fake_plant.h"

namespace tarvel::cli {
namespace {

using testing::FakePlant;

// Lets a test write counters as unsigned numbers: 4294967290 goes through uint32 and is stored as
// -6, the same 32 bits. Counters left out are zero. The length is not checked, so the list must
// not hold more values than CounterValues.
sim::CounterValues Values(std::initializer_list<std::int64_t> values) {
  sim::CounterValues counters{};
  std::size_t k = 0;
  for (const std::int64_t value : values) {
    counters[k++] = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
  }
  return counters;
}

bool Mentions(const std::vector<std::string>& log, const std::string& part) {
  return std::any_of(log.begin(), log.end(),
                     [&](const std::string& line) { return line.find(part) != std::string::npos; });
}

// Counters are 32 bits wide on the device, while totals go on above that.
TEST(RepeaterSourceTest, TotalsGoOnPastTheWrapAndStartAgainAtARestart) {
  FakePlant plant;
  auto model = plant.Plug("/dev/ttyUSB0");
  std::vector<std::string> log;
  RepeaterSource source("/dev/ttyUSB0", plant.Environment(&log));

  model->set_counters(Values({4294967290, 7, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6}));
  RepeaterScrape scrape = source.Scrape();
  ASSERT_TRUE(scrape.up) << scrape.reason;
  // The model holds -6 here; the total must be its unsigned reading.
  EXPECT_EQ(scrape.totals[0], 4294967290U);  // the first reading is the start
  EXPECT_EQ(scrape.totals[11], 6U);

  plant.now_s += 15;
  // Only the first counter falls, the others stay or rise, so this is a wrap: 6 steps to reach
  // 2^32 and 10 more make 4294967306.
  model->set_counters(Values({10, 9, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6}));  // 16 past 2^32
  scrape = source.Scrape();
  EXPECT_EQ(scrape.totals[0], 4294967296U + 10);
  EXPECT_EQ(scrape.totals[1], 9U);

  plant.now_s += 15;
  model->set_counters(Values({20, 12, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6}));
  scrape = source.Scrape();
  EXPECT_EQ(scrape.totals[0], 4294967296U + 20);  // and on from there

  // Every counter back near zero: a restart. Prometheus takes the fall as a counter reset.
  plant.now_s += 15;
  // Now all the counters that were above zero fall together. Taken as a wrap, the step from 20 to
  // 3 would add 4294967279 to the total.
  model->set_counters(Values({3, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  scrape = source.Scrape();
  EXPECT_TRUE(scrape.up);
  EXPECT_EQ(scrape.totals[0], 3U);
  EXPECT_EQ(scrape.totals[1], 1U);
  EXPECT_TRUE(Mentions(log, "restarted"));
}

TEST(RepeaterSourceTest, OpensForEachScrapeAndReadsTheDetailsOnceAMinute) {
  FakePlant plant;
  plant.Plug("/dev/ttyUSB0");
  RepeaterSource source("/dev/ttyUSB0", plant.Environment());
  // The read at 0 serves the scrapes up to 59, just inside the minute. At 61 the details are due
  // again, and 75 is only 14 seconds after that.
  for (const double at : {0.0, 15.0, 30.0, 45.0, 59.0, 61.0, 75.0}) {
    plant.now_s = 1000 + at;
    const RepeaterScrape scrape = source.Scrape();
    ASSERT_TRUE(scrape.up) << scrape.reason;
    ASSERT_TRUE(scrape.version && scrape.config);  // kept between their reads
    EXPECT_EQ(plant.open_ports, 0) << "the port stays open after the scrape at " << at;
  }
  // One open for each of the seven scrapes, as the port is given back in between.
  EXPECT_EQ(plant.opens.size(), 7U);
  EXPECT_EQ(plant.CountRequests(kCmdReadStatusCounters), 7);
  EXPECT_EQ(plant.CountRequests(kCmdReadFirmwareVersion), 2);  // at 0 and 61
  EXPECT_EQ(plant.CountRequests(kCmdReadConfig), 2);
}

TEST(RepeaterSourceTest, APortAnotherProgramHoldsIsNotFoughtOver) {
  FakePlant plant;
  plant.Plug("/dev/ttyUSB0");
  plant.held.insert("/dev/ttyUSB0");
  std::vector<std::string> log;
  RepeaterSource source("/dev/ttyUSB0", plant.Environment(&log));
  RepeaterScrape scrape = source.Scrape();
  EXPECT_FALSE(scrape.up);
  // The text is the one PlantBackend refuses the open with, passed on within the reason.
  EXPECT_NE(scrape.reason.find("in use by another program"), std::string::npos) << scrape.reason;
  EXPECT_TRUE(plant.requests.empty());
  plant.now_s += 15;
  // Only the log matters here: a second failure for the same reason must add no line.
  source.Scrape();
  EXPECT_EQ(log.size(), 1U) << "the same reason is logged once";

  plant.held.clear();
  plant.now_s += 15;
  scrape = source.Scrape();
  EXPECT_TRUE(scrape.up);
  EXPECT_TRUE(Mentions(log, "up again"));
}

// The second adapter makes sure that the serial number decides, not just the presence of some
// port.
TEST(RepeaterSourceTest, ALostLineIsFoundAgainByItsSerialNumber) {
  for (const std::string spec : {"/dev/ttyUSB0", "serial:FT12AB34"}) {
    SCOPED_TRACE(spec);
    FakePlant plant;
    auto model = plant.Plug("/dev/ttyUSB0", "FT12AB34");
    plant.Plug("/dev/ttyUSB1", "OTHER");
    RepeaterSource source(spec, plant.Environment());
    model->set_counters(Values({100, 200}));
    // This scrape has to succeed before the unplugging: with a plain path as the spec, it is where
    // the source can learn the adapter's serial number.
    RepeaterScrape scrape = source.Scrape();
    ASSERT_TRUE(scrape.up) << scrape.reason;
    EXPECT_EQ(scrape.serial, "FT12AB34");

    // Unplugged, and back under another name; another adapter took the old one.
    plant.Unplug("/dev/ttyUSB0");
    plant.Unplug("/dev/ttyUSB1");
    plant.now_s += 15;
    scrape = source.Scrape();
    EXPECT_FALSE(scrape.up);
    if (spec.starts_with("serial:")) {  // looked up in the list, which has no such adapter now
      EXPECT_EQ(scrape.reason, "no serial port matches 'serial:FT12AB34' (see tarvelctl ports)");
    }
    plant.Plug("/dev/ttyUSB0", "OTHER");
    // /dev/ttyUSB0 exists again but belongs to the other adapter, so a source going by the path
    // alone would read the wrong repeater. The new model's counters lie above the old 100 and 200,
    // so the totals simply go on to 150 and 260.
    plant.Plug("/dev/ttyUSB2", "FT12AB34")->set_counters(Values({150, 260}));
    plant.now_s += 15;
    scrape = source.Scrape();
    ASSERT_TRUE(scrape.up) << scrape.reason;
    EXPECT_EQ(scrape.device, "/dev/ttyUSB2");
    EXPECT_EQ(scrape.repeater, spec);  // the label stays the port as given
    EXPECT_EQ(scrape.totals[0], 150U);
    EXPECT_EQ(scrape.totals[1], 260U);
  }
}

// A read runs in the thread that asks (Scrape, as /probe reads) or in the source's reader thread
// once the bell rings (AskScrape, as /metrics reads); a scrape that comes while either kind is
// under way takes its result, whichever kind it is itself.
TEST(RepeaterSourceTest, ScrapesDuringARead_ShareIt) {
  enum class Way { kInline, kReaderThread };
  const struct {
    Way first;
    Way second;
  } cases[] = {{Way::kInline, Way::kInline},
               {Way::kInline, Way::kReaderThread},
               {Way::kReaderThread, Way::kInline},
               {Way::kReaderThread, Way::kReaderThread}};
  for (const auto& [first_way, second_way] : cases) {
    SCOPED_TRACE(::testing::Message() << "first " << static_cast<int>(first_way) << ", second "
                                      << static_cast<int>(second_way));
    FakePlant plant;
    plant.Plug("/dev/ttyUSB0");
    RepeaterSource source("/dev/ttyUSB0", plant.Environment());
    // Makes both ways look like one blocking call. For the reader thread the ticket is taken
    // first, then the bell is rung, and the ticket is used to wait for the result.
    const auto scrape = [&](Way way) {
      if (way == Way::kInline) {
        return source.Scrape();
      }
      const RepeaterSource::Ticket ticket = source.AskScrape();
      source.bell().Ring();
      return source.AwaitScrape(ticket);
    };
    scrape(first_way);  // the details are read; from now on a scrape is one counters request
    std::mutex mutex;
    std::condition_variable changed;
    bool release = false;
    bool reading = false;
    // Set only after the scrape above, which would otherwise block here for good, as nobody would
    // set release. The hook reports that a read has begun and then holds it.
    plant.before_counters = [&] {
      std::unique_lock lock(mutex);
      reading = true;
      changed.notify_all();
      changed.wait(lock, [&] { return release; });
    };
    const int before = plant.CountRequests(kCmdReadStatusCounters);
    RepeaterScrape first;
    RepeaterScrape second;
    std::thread reader([&] { first = scrape(first_way); });
    {
      // Waits until the first read is inside its counters request, so the second scrape cannot
      // become the first.
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return reading; });
    }
    std::thread joiner([&] { second = scrape(second_way); });
    // Releasing before the second scrape has joined could let the first read end early; the second
    // would then read by itself and the count below would be 2.
    while (source.shared_reads() == 0) {
      std::this_thread::yield();
    }
    {
      const std::lock_guard lock(mutex);
      release = true;
    }
    changed.notify_all();
    // Both threads must be done before their results are compared and before the hook is emptied,
    // since Write looks at the hook without the plant's lock.
    reader.join();
    joiner.join();
    EXPECT_EQ(plant.CountRequests(kCmdReadStatusCounters) - before, 1);
    EXPECT_TRUE(first.up && second.up);
    EXPECT_EQ(first.totals, second.totals);
    // The next scrape reads again.
    plant.before_counters = {};
    // With no read under way there is nothing to share, so this scrape sends the second request
    // since the count was taken.
    EXPECT_TRUE(scrape(second_way).up);
    EXPECT_EQ(plant.CountRequests(kCmdReadStatusCounters) - before, 2);
  }
}

}  // namespace
}  // namespace tarvel::cli
