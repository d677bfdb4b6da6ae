/*
 * Drives Dispatch with a route table and a recorder whose handlers log their calls. Each case
 * gives a message with its wparam, the calls that should be logged and the result that should come
 * back. A fresh recorder for each case keeps the logs apart.
 */
#include "ui/message_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvel::ui {
namespace {

// Records which handler ran, with what.
class Recorder {
 public:
  MessageResult OnPaint(WPARAM wparam, LPARAM /*lparam*/) {
    calls.push_back("paint " + std::to_string(wparam));
    // Not 0, so the paint case shows that the handler's own result came through and not the 0 that
    // the command routes yield.
    return LRESULT{7};
  }
  MessageResult OnClose(WPARAM /*wparam*/, LPARAM /*lparam*/) {
    calls.push_back("close");
    return std::nullopt;  // default processing wanted
  }
  void OnOpen() { calls.push_back("open"); }
  void OnOpenAgain() { calls.push_back("open again"); }
  void OnSelect() { calls.push_back("select"); }
  // Logs the id because two routes share this handler: 1003 gives "set 1003" and 1007 gives "set
  // 1007".
  void OnSet(int control_id) { calls.push_back("set " + std::to_string(control_id)); }

  static const Route<Recorder> kRoutes[];
  std::vector<std::string> calls;
};

const Route<Recorder> Recorder::kRoutes[] = {
    OnMessage(WM_PAINT, &Recorder::OnPaint),
    OnClicked(1001, &Recorder::OnOpen),
    OnNotify(1002, LBN_SELCHANGE, &Recorder::OnSelect),
    OnClickedId(1003, &Recorder::OnSet),
    OnClickedId(1007, &Recorder::OnSet),
    OnClicked(1001, &Recorder::OnOpenAgain),  // never reached: the first match wins
    OnMessage(WM_CLOSE, &Recorder::OnClose),
};

// Packs the wparam as WM_COMMAND carries it: the control id in the low word and the notification
// code in the high word.
WPARAM Command(int control_id, int notification) {
  return MAKEWPARAM(control_id, notification);
}

TEST(DispatchTest, RunsTheFirstMatchingEntryAndPassesItsResultOn) {
  struct Case {
    UINT message;
    WPARAM wparam;
    std::vector<std::string> calls;
    MessageResult result;
  };
  const Case cases[] = {
      {WM_PAINT, 5, {"paint 5"}, LRESULT{7}},
      {WM_COMMAND, Command(1001, BN_CLICKED), {"open"}, LRESULT{0}},
      {WM_COMMAND, Command(1002, LBN_SELCHANGE), {"select"}, LRESULT{0}},
      {WM_COMMAND, Command(1003, BN_CLICKED), {"set 1003"}, LRESULT{0}},
      {WM_COMMAND, Command(1007, BN_CLICKED), {"set 1007"}, LRESULT{0}},
      // The handler asks for the default processing.
      {WM_CLOSE, 0, {"close"}, std::nullopt},
      // Nothing in the table: the default processing.
      {WM_COMMAND, Command(1002, LBN_DBLCLK), {}, std::nullopt},
      {WM_COMMAND, Command(1001, BN_SETFOCUS), {}, std::nullopt},
      {WM_COMMAND, Command(1004, BN_CLICKED), {}, std::nullopt},
      {WM_SIZE, 0, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    Recorder recorder;
    const MessageResult result = Dispatch(recorder, Recorder::kRoutes, c.message, c.wparam, 0);
    // An empty list shows that no handler ran. The result alone could not, since OnClose runs and
    // returns nullopt too.
    EXPECT_EQ(recorder.calls, c.calls) << "message " << c.message << " wparam " << c.wparam;
    EXPECT_EQ(result, c.result) << "message " << c.message << " wparam " << c.wparam;
  }
}

}  // namespace
}  // namespace tarvel::ui
