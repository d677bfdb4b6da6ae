/*
 * Starts one piece of work and, once an event says it has run, compares the thread id it recorded
 * with the test's own.
 */
#include "ui/worker_thread.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>

namespace tarvel::ui {
namespace {

TEST(StartWorkerThreadTest, RunsTheWorkOnAnotherThread) {
  HANDLE done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(done, nullptr);
  std::atomic<DWORD> worker_thread{0};
  ASSERT_TRUE(StartWorkerThread([&] {
    worker_thread = ::GetCurrentThreadId();
    ::SetEvent(done);
  }));
  EXPECT_EQ(::WaitForSingleObject(done, 10000), WAIT_OBJECT_0);
  // 0 is the initial value and no thread's id, so this shows that the work stored one.
  EXPECT_NE(worker_thread.load(), 0u);
  EXPECT_NE(worker_thread.load(), ::GetCurrentThreadId());
  ::CloseHandle(done);
}

}  // namespace
}  // namespace tarvel::ui
