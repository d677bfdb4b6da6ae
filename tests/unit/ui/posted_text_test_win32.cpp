/*
 * Checks that texts posted to a window from a worker thread arrive whole and in order. The worker
 * posts into the queue of the test's own thread and then sets an event; after waiting for it, the
 * test drains the queue through Receiver::Take. A window that is gone and a message without a text
 * are checked apart.
 */
#include "ui/posted_text.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "message_window_win32.h"
#include "ui/worker_thread.h"

namespace tarvel::ui {
namespace {

constexpr UINT kTextMessage = WM_APP + 7;

// A message-only window of the test's thread: posted messages wait in this thread's queue.
class Receiver {
 public:
  HWND window() const { return window_.get(); }

  // The texts of the kTextMessage messages waiting, in order, each with its wparam in front.
  std::vector<std::wstring> Take() const {
    std::vector<std::wstring> texts;
    MSG message{};
    // PeekMessageW returns FALSE on an empty queue instead of blocking, so the loop ends once the
    // waiting texts are taken.
    while (::PeekMessageW(&message, window(), kTextMessage, kTextMessage, PM_REMOVE)) {
      texts.push_back(std::to_wstring(message.wParam) + L" " + TakePostedText(message.lParam));
    }
    return texts;
  }

 private:
  // Belongs to the thread that builds the Receiver. Take must run on that thread, as PeekMessageW
  // sees no other thread's messages.
  testing::UniqueWindow window_ = testing::MakeMessageWindow();
};

TEST(PostedTextTest, TextsFromAnotherThreadArriveWholeAndInOrder) {
  Receiver receiver;
  ASSERT_NE(receiver.window(), nullptr);
  HANDLE done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(done, nullptr);
  const std::wstring long_text(5000, L'x');
  HWND window = receiver.window();
  std::vector<bool> posted;
  ASSERT_TRUE(StartWorkerThread([&] {
    posted.push_back(PostText(window, kTextMessage, 1, L"37% Downloading..."));
    posted.push_back(PostText(window, kTextMessage, 2, L""));
    posted.push_back(PostText(window, kTextMessage, 3, L"\u00e4\u20ac"));
    posted.push_back(PostText(window, kTextMessage, 4, long_text));
    ::SetEvent(done);
  }));
  // The worker fills posted without a lock. The event, set after its last push, puts those writes
  // before the reads below.
  ASSERT_EQ(::WaitForSingleObject(done, 10000), WAIT_OBJECT_0);
  ::CloseHandle(done);

  EXPECT_EQ(posted, std::vector<bool>(4, true));
  EXPECT_EQ(receiver.Take(), (std::vector<std::wstring>{L"1 37% Downloading...", L"2 ",
                                                        L"3 \u00e4\u20ac", L"4 " + long_text}));
}

TEST(PostedTextTest, AWindowThatIsGoneRefusesTheText) {
  HWND window = nullptr;
  {
    Receiver receiver;
    window = receiver.window();
    ASSERT_NE(window, nullptr);
  }
  EXPECT_FALSE(PostText(window, kTextMessage, 0, L"lost"));
}

TEST(PostedTextTest, NoTextInTheMessageReadsEmpty) {
  EXPECT_EQ(TakePostedText(0), L"");
}

}  // namespace
}  // namespace tarvel::ui
