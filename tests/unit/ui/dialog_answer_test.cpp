// How the dialog procedure answers the system, and the boundary that stops exceptions there.
#include "ui/dialog_answer.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace tarvel::ui {
namespace {

// An empty result means the message was not handled. The answer holds what the dialog procedure
// returns, followed by the value to store for DWLP_MSGRESULT, if there is one. The name becomes
// part of the test's name, so it must be unique and use only letters, digits or underscores.
struct AnswerCase {
  std::string name;
  UINT message;
  MessageResult result;
  DialogAnswer answer;
};

class AnswerTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(AnswerTest, FollowsTheDialogProcedureRules) {
  EXPECT_EQ(AnswerFor(GetParam().message, GetParam().result), GetParam().answer);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnswerTest,
    ::testing::Values(
        // No result: the dialog's default processing, nothing stored.
        AnswerCase{"UnhandledCommand", WM_COMMAND, std::nullopt, {FALSE, std::nullopt}},
        AnswerCase{"UnhandledBrush", WM_CTLCOLORSTATIC, std::nullopt, {FALSE, std::nullopt}},
        // Ordinary messages: TRUE, the value through DWLP_MSGRESULT (zero included).
        AnswerCase{"HandledClose", WM_CLOSE, LRESULT{0}, {TRUE, 0}},
        AnswerCase{"HandledPaint", WM_PAINT, LRESULT{7}, {TRUE, 7}},
        AnswerCase{"HandledAppMessage", WM_APP + 3, LRESULT{-5}, {TRUE, -5}},
        // Messages whose value the procedure returns itself.
        AnswerCase{"DialogBrush", WM_CTLCOLORDLG, LRESULT{0x1234}, {0x1234, std::nullopt}},
        AnswerCase{"EditBrush", WM_CTLCOLOREDIT, LRESULT{0x55}, {0x55, std::nullopt}},
        AnswerCase{"MessageBoxBrush", WM_CTLCOLORMSGBOX, LRESULT{9}, {9, std::nullopt}},
        AnswerCase{"DragIcon", WM_QUERYDRAGICON, LRESULT{0x4321}, {0x4321, std::nullopt}},
        AnswerCase{"CompareItem", WM_COMPAREITEM, LRESULT{-1}, {-1, std::nullopt}},
        AnswerCase{"KeyToItem", WM_VKEYTOITEM, LRESULT{-2}, {-2, std::nullopt}},
        AnswerCase{"CharToItem", WM_CHARTOITEM, LRESULT{3}, {3, std::nullopt}}),
    [](const auto& test) { return test.param.name; });

TEST(CallGuarded, PassesTheValueOnAndStopsEveryException) {
  std::vector<std::string> failures;
  // Copies the text into a string at once, since a view of an exception's message need not outlive
  // the exception.
  const auto record = [&](std::string_view what) { failures.emplace_back(what); };
  EXPECT_EQ(CallGuarded([] { return INT_PTR{42}; }, record), 42);
  EXPECT_TRUE(failures.empty());

  // The failure goes to the callback and the caller gets FALSE, which tells the system that the
  // dialog procedure did not process the message.
  EXPECT_EQ(CallGuarded([]() -> INT_PTR { throw std::runtime_error("bad table"); }, record), FALSE);
  // A thrown int is no std::exception and has no message to read, so a fixed text is recorded in
  // its place.
  EXPECT_EQ(CallGuarded([]() -> INT_PTR { throw 7; }, record), FALSE);
  EXPECT_EQ(failures, (std::vector<std::string>{"bad table", "unknown exception"}));
}

}  // namespace
}  // namespace tarvel::ui
