// The Win32 job's questions: a call queued for the dialog's thread runs
// there and answers its job, and one whose window goes before it runs is
// freed with the job, not left behind.
#include "background_job.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>

namespace qvn::shell {
namespace {

// Waits, pumping nothing, until a kJobCallMessage stands in `window`'s
// queue; false if none comes.
bool CallPosted(HWND window) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  MSG message;
  while (!PeekMessageW(&message, window, kJobCallMessage, kJobCallMessage, PM_NOREMOVE)) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

HWND MessageWindow() {
  return CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
}

TEST(BackgroundJob, AQueuedCallRunsOnTheDialogsThreadAndAnswers) {
  HWND window = MessageWindow();
  ASSERT_NE(window, nullptr);
  auto answer = std::make_shared<std::optional<int>>();
  BackgroundJob job(window, [answer](RunningJob& running) {
    *answer = running.Ask<int>([](JobAnswer<int> given) { given.Give(7); });
    return JobResult{};
  });
  ASSERT_TRUE(CallPosted(window));
  MSG message;
  ASSERT_TRUE(PeekMessageW(&message, window, kJobCallMessage, kJobCallMessage, PM_REMOVE));
  job.RunPostedCall();
  job.RunPostedCall();  // a second message finds nothing left: no harm
  job.Finish();
  EXPECT_EQ(*answer, 7);
  DestroyWindow(window);
}

TEST(BackgroundJob, ACallNotRunIsFreedWithItsJob) {
  HWND window = MessageWindow();
  ASSERT_NE(window, nullptr);
  auto token = std::make_shared<int>(0);
  const std::weak_ptr<int> held = token;
  {
    BackgroundJob job(window, [token = std::move(token)](RunningJob& running) {
      running.Ask<int>([token](JobAnswer<int>) {});
      return JobResult{};
    });
    ASSERT_TRUE(CallPosted(window));
    DestroyWindow(window);  // its message goes unread
  }  // the job, cancelled, stops waiting
  EXPECT_TRUE(held.expired()) << "the question's call outlived its window and its job";
}

}  // namespace
}  // namespace qvn::shell
