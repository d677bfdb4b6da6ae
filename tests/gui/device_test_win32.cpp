// "Read F/W version" and "Read": what the repeater reports, shown as it comes (negative counters
// included), and a failed read, which shows its message before it empties the boxes.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "config_gui_win32.h"
#include "driver/control_win32.h"
#include "driver/window_search_win32.h"
#include "tarvel_ids_win32.h"
#include "tarvel_window_test_win32.h"

namespace tarvel::gui_test {
namespace {

class DeviceTest : public TarvelWindowTest {
 protected:
  std::vector<std::wstring> CounterTexts() {
    std::vector<std::wstring> texts;
    for (const int box : id::kCounters) {
      texts.push_back(ControlText(main_window(), box));
    }
    return texts;
  }

  bool CountersRead(const std::vector<std::wstring>& expected) {
    return WaitUntil([&] { return CounterTexts() == expected; });
  }
};

const std::vector<std::wstring> kNoCounters(12, L"");

TEST_F(DeviceTest, VersionAndCountersShowWhatTheRepeaterSends) {
  ASSERT_NO_FATAL_FAILURE(LaunchWithSimPortOpen());
  struct VersionCase {
    const char* set;
    const wchar_t* shown;
  };
  for (const VersionCase& c :
       {VersionCase{"1.3", L"Version 1.3"}, VersionCase{"0.255", L"Version 0.255"},
        VersionCase{"255.0", L"Version 255.0"}}) {
    SCOPED_TRACE(c.set);
    ASSERT_TRUE(Sim().Ok("reset"));
    ASSERT_TRUE(Sim().Ok(std::string("version ") + c.set));
    ASSERT_TRUE(Click(main_window(), id::kReadVersion));
    EXPECT_TRUE(WaitUntil([&] { return ControlText(main_window(), id::kVersion) == c.shown; }))
        << "shown: " << Narrow(ControlText(main_window(), id::kVersion));
    EXPECT_EQ(SimRequests(), std::vector<std::string>{"01"});
  }

  // Counters of 2^31 and more read as negative numbers; each goes to its own box, CAN0's first.
  ASSERT_TRUE(Sim().Ok("reset"));
  ASSERT_TRUE(Sim().Ok("counters 258 -1 -2147483648 0x7FFFFFFF 0 1 2 3 4 5 6 0xFFFFFFFE"));
  ASSERT_TRUE(Click(main_window(), id::kReadCounters));
  const std::vector<std::wstring> expected = {L"258", L"-1", L"-2147483648", L"2147483647",
                                              L"0",   L"1",  L"2",           L"3",
                                              L"4",   L"5",  L"6",           L"-2"};
  EXPECT_TRUE(CountersRead(expected));
  EXPECT_EQ(SimRequests(), std::vector<std::string>{"03"});
  Screenshot(main_window(), L"main-window-after-reads");
  // Reading again shows the new values, not the old ones.
  ASSERT_TRUE(Sim().Ok("counters 1 2 3 4 5 6 7 8 9 10 11 12"));
  ASSERT_TRUE(Click(main_window(), id::kReadCounters));
  EXPECT_TRUE(
      CountersRead({L"1", L"2", L"3", L"4", L"5", L"6", L"7", L"8", L"9", L"10", L"11", L"12"}));
  ExpectNoOtherDialog();
}

// No reply, or a reply with another command's code: "Communication failure", and only once it
// has been closed are the boxes emptied, so an old value never stands beside a failed read.
TEST_F(DeviceTest, AFailedReadShowsTheMessageThenEmptiesTheBoxes) {
  ASSERT_NO_FATAL_FAILURE(LaunchWithSimPortOpen());
  struct Case {
    const char* fault;
    int button;
    std::vector<std::string> requests;
  };
  const Case cases[] = {
      {"fault set silent", id::kReadVersion, std::vector<std::string>(3, "01")},
      // The counters' reply code to the version request: taken for a late reply to another
      // request and skipped, so every try goes out.
      {"fault set wrong-code 83 code=01", id::kReadVersion, std::vector<std::string>(3, "01")},
      {"fault set silent", id::kReadCounters, std::vector<std::string>(3, "03")},
      {"fault set wrong-code 81 code=03", id::kReadCounters, std::vector<std::string>(3, "03")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fault) +
                 (c.button == id::kReadVersion ? " on the version" : " on the counters"));
    ASSERT_TRUE(Sim().Ok("reset"));
    ASSERT_TRUE(Sim().Ok("counters 7 7 7 7 7 7 7 7 7 7 7 7"));
    ASSERT_TRUE(Click(main_window(), c.button));
    const auto read = [&] {
      return c.button == id::kReadVersion
                 ? ControlText(main_window(), id::kVersion) == L"Version 1.3"
                 : CounterTexts() == std::vector<std::wstring>(12, L"7");
    };
    ASSERT_TRUE(WaitUntil(read)) << "the good read before the failure did not show";

    ASSERT_TRUE(Sim().Ok("reset"));
    ASSERT_TRUE(Sim().Ok(c.fault));
    ASSERT_TRUE(Click(main_window(), c.button));
    const auto box = ExpectMessageBox();
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->text, kCommunicationFailureText);
    EXPECT_EQ(box->caption, kBoxCaption);
    EXPECT_TRUE(read()) << "the boxes were emptied before the message was closed";
    ASSERT_NO_FATAL_FAILURE(Dismiss(box->window));
    if (c.button == id::kReadVersion) {
      EXPECT_TRUE(WaitUntil([&] { return ControlText(main_window(), id::kVersion).empty(); }));
    } else {
      EXPECT_TRUE(CountersRead(kNoCounters));
    }
    EXPECT_EQ(SimRequests(), c.requests);
    // The port stays open and the window usable.
    ExpectPortOpenState();
  }
}

TEST_F(DeviceTest, WithThePortClosedTheButtonsDoNothing) {
  ASSERT_NO_FATAL_FAILURE(Launch({SimPort()}));
  ASSERT_TRUE(Sim().Ok("reset"));
  ASSERT_TRUE(Click(main_window(), id::kReadVersion));
  ASSERT_TRUE(Click(main_window(), id::kReadCounters));
  EXPECT_TRUE(
      HoldsFor([&] { return !FindMessageBox(process_id()).has_value(); }, Milliseconds(700)));
  EXPECT_EQ(ControlText(main_window(), id::kVersion), L"");
  EXPECT_EQ(CounterTexts(), kNoCounters);
  EXPECT_TRUE(SimRequests().empty());
}

}  // namespace
}  // namespace tarvel::gui_test
