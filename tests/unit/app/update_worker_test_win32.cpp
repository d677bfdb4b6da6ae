// The update's worker as the main window hears it: every report of the procedure arrives as a
// posted message, in order, and the end always comes last, from another thread.
#include "app/update_worker_win32.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "device/firmware_image.h"
#include "message_window_win32.h"
#include "scripted_repeater.h"
#include "ui/posted_text.h"

namespace tarvel {
namespace {

using testing::Payload;

// A message-only window of the test's thread standing in for the main window.
class Window {
 public:
  HWND handle() const { return window_.get(); }

  // The update's messages as text ("range N", "pos N", "status TEXT", "ended N"), up to and
  // including the end, or up to the timeout.
  std::vector<std::string> ReceiveUntilEnded(std::chrono::milliseconds timeout) const {
    // Gathers the texts in arrival order. The calling thread must be the one that created the
    // window, because Windows delivers posted messages to the queue of the thread that owns it.
    std::vector<std::string> received;
    // The deadline is fixed once, so a steady stream of messages can't stretch the wait.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      MSG message{};
      // The two message numbers are the bounds of the filter, so the position and status numbers
      // must lie between range and end. The queue is drained before waiting because
      // MsgWaitForMultipleObjects doesn't wake for messages that an earlier peek already saw.
      while (
          ::PeekMessageW(&message, handle(), kUpdateRangeMessage, kUpdateEndedMessage, PM_REMOVE)) {
        received.push_back(Describe(message));
        if (message.message == kUpdateEndedMessage) {
          return received;
        }
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      // Less than a whole millisecond truncates to zero and counts as timed out. A negative
      // remainder must not reach the wait below, where the cast to DWORD would make it a very long
      // one.
      if (left.count() <= 0) {
        // A marker in place of the end makes the caller's comparison fail while still showing what
        // did arrive.
        received.push_back("(timed out)");
        return received;
      }
      ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left.count()),
                                  QS_POSTMESSAGE);
    }
  }

 private:
  static std::string Describe(const MSG& message) {
    switch (message.message) {
      case kUpdateRangeMessage:
        return "range " + std::to_string(message.wParam);
      case kUpdatePositionMessage:
        return "pos " + std::to_string(message.wParam);
      case kUpdateStatusMessage: {
        std::string text;
        for (const wchar_t c : ui::TakePostedText(message.lParam)) {
          // Narrowing keeps ASCII intact, which is all that the expected texts contain.
          text.push_back(static_cast<char>(c));
        }
        return "status " + text;
      }
      default:
        return "ended " + std::to_string(message.wParam);
    }
  }

  testing::UniqueWindow window_ = testing::MakeMessageWindow();
};

// Reads the four bytes after the command byte, highest first: 00 00 14 00 gives 0x1400, which is
// 5120. Each byte is widened before the shift so that a high bit can't overflow a signed int, and
// at() throws on a block that is too short.
std::uint32_t OffsetOf(const Payload& block) {
  return (std::uint32_t{block.at(1)} << 24) | (std::uint32_t{block.at(2)} << 16) |
         (std::uint32_t{block.at(3)} << 8) | std::uint32_t{block.at(4)};
}

// Acknowledges every update command except a block at silent_offset, and BeginUpdate when
// silent_begin.
testing::Responder Repeater(bool silent_begin, std::optional<std::uint32_t> silent_offset) {
  // An empty result means that no reply is sent. The captures are copies, so the responder can
  // outlive this call.
  return [=](const Payload& request) -> std::optional<Payload> {
    switch (request.at(0)) {
      case 0x11:
        return silent_begin ? std::nullopt : std::optional<Payload>(Payload{0x91});
      case 0x12:
        // An empty optional equals no offset, so without a silent_offset every block is
        // acknowledged.
        return silent_offset == OffsetOf(request) ? std::nullopt
                                                  : std::optional<Payload>(Payload{0x92});
      case 0x13:
        return Payload{0x93};
      default:
        return std::nullopt;
    }
  };
}

std::string Ended(UpdateOutcome outcome) {
  return "ended " + std::to_string(static_cast<int>(outcome));
}

TEST(UpdateWorkerTest, AFullRunReachesTheWindowInOrderAndEndsLast) {
  Window window;
  ASSERT_NE(window.handle(), nullptr);
  testing::ScriptedRepeater repeater(Repeater(false, std::nullopt));
  ASSERT_TRUE(StartFirmwareUpdater(window.handle(), repeater.port(), FirmwareImage()));

  const int percents[] = {3,  7,  11, 15, 18, 22, 26, 30, 33, 37, 41, 45, 48,
                          52, 56, 60, 64, 67, 71, 75, 79, 82, 86, 90, 94, 97};
  std::vector<std::string> expected{"range 13597"};
  int offset = 0;
  for (const int percent : percents) {
    // The image is 13597 bytes: 26 blocks of 512 make 13312, and a last one of 285 follows after
    // the loop. Percentages are cut, not rounded: 512 of 13597 is 3.77 %, shown as 3.
    offset += 512;
    expected.push_back("pos " + std::to_string(offset));
    expected.push_back("status " + std::to_string(percent) + "% Downloading...");
  }
  expected.insert(expected.end(), {"pos 13597", "status 100% Downloading...",
                                   "status Update complete", Ended(UpdateOutcome::kComplete)});
  EXPECT_EQ(window.ReceiveUntilEnded(std::chrono::seconds(20)), expected);
  // One BeginUpdate, 27 blocks and one EndUpdate, so nothing was sent twice.
  EXPECT_EQ(repeater.requests().size(), 29U);
}

TEST(UpdateWorkerTest, AFailedRunStillEndsAndTheWindowHearsWhy) {
  struct Case {
    const char* name;
    bool silent_begin;
    std::optional<std::uint32_t> silent_offset;
    std::vector<std::string> expected_tail;
    // The count of all messages, the end included. It catches extra or lost reports ahead of the
    // tail, which expected_tail alone would miss.
    std::size_t messages;
  };
  const Case cases[] = {
      {"silent BeginUpdate",
       true,
       std::nullopt,
       {"status Communication failure", Ended(UpdateOutcome::kBeginFailed)},
       2},
      // Ten blocks acknowledged: range, ten positions with their percentages, failure, end.
      {"silent block at 5120",
       false,
       5120,
       {"pos 5120", "status 37% Downloading...", "status Communication failure",
        Ended(UpdateOutcome::kBlockFailed)},
       1 + 2 * 10 + 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new window and repeater for each case, so no message or request of the previous case is
    // counted here.
    Window window;
    ASSERT_NE(window.handle(), nullptr);
    testing::ScriptedRepeater repeater(Repeater(c.silent_begin, c.silent_offset));
    ASSERT_TRUE(StartFirmwareUpdater(window.handle(), repeater.port(), FirmwareImage()));
    const std::vector<std::string> received = window.ReceiveUntilEnded(std::chrono::seconds(20));
    // Without this check a shorter list would put the start of the tail before begin(), which is
    // undefined.
    ASSERT_GE(received.size(), c.expected_tail.size());
    EXPECT_EQ(
        std::vector<std::string>(
            received.end() - static_cast<std::ptrdiff_t>(c.expected_tail.size()), received.end()),
        c.expected_tail);
    EXPECT_EQ(received.size(), c.messages);
    // The last request has to be the unanswered one: BeginUpdate in the first case, a block in the
    // second.
    EXPECT_NE(repeater.requests().back(), Payload{0x13}) << "EndUpdate went out after a failure";
  }
}

}  // namespace
}  // namespace tarvel
