// Choosing and opening the port: "Research", "Open" on a working, a missing and no port, "Close".
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "driver/control_win32.h"
#include "driver/win32_error_win32.h"
#include "gui_options_win32.h"
#include "tarvel_ids_win32.h"
#include "tarvel_window_test_win32.h"

namespace tarvel::gui_test {
namespace {

using PortTest = TarvelWindowTest;

// Keeps the entries' order, because the test compares the result with the combo box item by item.
std::vector<std::wstring> PortNames(const SerialCommEntries& entries) {
  std::vector<std::wstring> names;
  for (const auto& [value, port] : entries) {
    names.push_back(port);
  }
  return names;
}

TEST_F(PortTest, ResearchRebuildsTheListFromScratchAndSelectsTheFirstPort) {
  ASSERT_NO_FATAL_FAILURE(Launch({{L"\\Device\\A", L"COM4"}, {L"\\Device\\B", L"COM9"}}));
  // Moves the selection off the first item, so that finding index 0 selected after "Research"
  // shows the program selected it anew.
  ASSERT_TRUE(SelectComboItem(main_window(), id::kPortList, 1));
  ASSERT_EQ(ComboSelection(main_window(), id::kPortList), 1);

  const SerialCommEntries replaced = {
      {L"\\Device\\C", L"COM21"}, {L"\\Device\\D", L"COM2"}, {L"\\Device\\E", L"COM8"}};
  ASSERT_NO_FATAL_FAILURE(SetPorts(replaced));
  std::wstring error;
  // The expected order is taken from a fresh read of the registry, not from the literal above, so
  // the test does not depend on the order in which the values are enumerated.
  const auto registry = ReadSerialComm(&error);
  ASSERT_TRUE(registry.has_value());
  ASSERT_TRUE(Click(main_window(), id::kResearch));
  // The program updates its list in its own process, so the items are read again at each poll
  // until they match.
  EXPECT_TRUE(WaitUntil([&] {
    return ComboItems(main_window(), id::kPortList) == PortNames(*registry);
  })) << "the list did not become the registry's new ports";
  EXPECT_EQ(ComboSelection(main_window(), id::kPortList), 0);

  // No port at all: an empty list, nothing selected, and no message.
  ASSERT_NO_FATAL_FAILURE(SetPorts({}));
  ASSERT_TRUE(Click(main_window(), id::kResearch));
  EXPECT_TRUE(WaitUntil([&] { return ComboItems(main_window(), id::kPortList).empty(); }));
  // CB_ERR is the combo box's answer for "no item selected"; index 0 would mean a selection.
  EXPECT_EQ(ComboSelection(main_window(), id::kPortList), CB_ERR);
  ExpectNoOtherDialog();
  ExpectPortClosedState();
}

TEST_F(PortTest, OpenAndCloseSwitchTheStateAndKeepWhatTheWindowShows) {
  ASSERT_NO_FATAL_FAILURE(Launch({{L"\\Device\\A", L"COM4"}, SimPort(L"\\Device\\B")}));
  // The simulator's port is the second item: open what is selected, not the first item.
  ASSERT_TRUE(SelectComboItem(main_window(), id::kPortList, 1));
  // Taken before opening, to show later that an open and close cycle leaves the list as it was.
  const auto items_before = ComboItems(main_window(), id::kPortList);
  Sim();  // reset: no request recorded

  ASSERT_TRUE(Click(main_window(), id::kOpen));
  ASSERT_TRUE(WaitForPortOpenState()) << "the port did not open";
  ExpectPortOpenState();
  ExpectNoOtherDialog();
  Screenshot(main_window(), L"main-window-port-open");

  ASSERT_TRUE(Click(main_window(), id::kClose));
  // Waits for "Open" to be enabled again before the checks below, which look at the window just
  // once.
  EXPECT_TRUE(WaitUntil([&] { return IsControlEnabled(main_window(), id::kOpen); }));
  ExpectPortClosedState();
  EXPECT_EQ(ComboItems(main_window(), id::kPortList), items_before);
  EXPECT_EQ(ComboSelection(main_window(), id::kPortList), 1);
  for (const int slot : id::kSlots) {
    EXPECT_EQ(ControlText(main_window(), slot), kEmptySlotText) << "slot " << slot;
  }

  // The port was given back: it opens again.
  ASSERT_TRUE(Click(main_window(), id::kOpen));
  EXPECT_TRUE(WaitForPortOpenState()) << "the port did not open a second time";
  ExpectNoOtherDialog();

  // Opening and closing talk to nobody.
  const auto requests = Sim().MultiLineCommand("requests");
  ASSERT_TRUE(requests.has_value());
  // The streamed text is evaluated only when the expectation fails, that is when the list has a
  // first element, so front() is not called on an empty vector.
  EXPECT_TRUE(requests->empty()) << requests->front();
}

TEST_F(PortTest, OpenOnAMissingPortReportsTheFailureAndStaysClosed) {
  // The missing port comes first and the simulator's port second, so the default selection is the
  // one that must fail. The two assertions below confirm this before "Open" is clicked.
  ASSERT_NO_FATAL_FAILURE(Launch({MissingPort(L"\\Device\\A"), SimPort(L"\\Device\\B")}));
  ASSERT_EQ(ComboSelection(main_window(), id::kPortList), 0);
  ASSERT_EQ(ComboItems(main_window(), id::kPortList).at(0), ComName(Options().missing_com));

  ASSERT_TRUE(Click(main_window(), id::kOpen));
  const auto box = ExpectMessageBox();
  // Stops the test here when no box came, because the lines below dereference the optional.
  ASSERT_TRUE(box.has_value());
  EXPECT_EQ(box->text, kOpenFailureText);
  EXPECT_EQ(box->caption, kBoxCaption);
  ExpectBoxIcon(box->window, IDI_WARNING, IDI_ERROR);
  Screenshot(box->window, L"message-box-open-failure");
  // Checked while the box is still up and again after it is dismissed, so neither the failure nor
  // closing the box may leave the window in the open state.
  ExpectPortClosedState();
  ASSERT_NO_FATAL_FAILURE(Dismiss(box->window));
  ExpectPortClosedState();
  ExpectNoOtherDialog();
  EXPECT_TRUE(process().IsRunning());
}

TEST_F(PortTest, OpenWithAnEmptyListReportsAnInvalidArgumentAndOpensNothing) {
  ASSERT_NO_FATAL_FAILURE(Launch({}));
  ASSERT_TRUE(ComboItems(main_window(), id::kPortList).empty());

  ASSERT_TRUE(Click(main_window(), id::kOpen));
  const auto box = ExpectMessageBox();
  ASSERT_TRUE(box.has_value());
  constexpr DWORD kInvalidArgument = 0x80070057;
  // The expected text comes from the system for the same code, so the comparison does not depend
  // on the wording or language of the installed messages. SystemMessage drops trailing line breaks
  // and spaces, so the box must show the text without them.
  EXPECT_EQ(box->text, SystemMessage(kInvalidArgument));
  EXPECT_EQ(box->caption, kBoxCaption);
  ExpectBoxIcon(box->window, IDI_ERROR, IDI_WARNING);
  Screenshot(box->window, L"message-box-empty-port-list");
  ASSERT_NO_FATAL_FAILURE(Dismiss(box->window));
  ExpectPortClosedState();
  ExpectNoOtherDialog();
  // Reporting the error must not end the program: after the box is gone it should still be
  // running.
  EXPECT_TRUE(process().IsRunning());
}

}  // namespace
}  // namespace tarvel::gui_test
