// SPDX-License-Identifier: MIT
#include "webview/crash_loop_guard.h"

#include <gtest/gtest.h>

#include <vector>

namespace tavolo::webview {
namespace {

using Answer = CrashLoopGuard::Answer;

TEST(CrashLoopGuard, ThirdCrashWithinAMinuteShowsTheOfflinePage) {
  struct Case {
    const char* name;
    std::vector<int> seconds;  // crash times since start
    std::vector<Answer> answers;
  };
  const Case cases[] = {
      {"one crash", {0}, {Answer::Reload}},
      {"three at once", {0, 1, 2}, {Answer::Reload, Answer::Reload, Answer::ShowOfflinePage}},
      {"a loop stays caught",
       {0, 1, 2, 8, 14},
       {Answer::Reload, Answer::Reload, Answer::ShowOfflinePage, Answer::ShowOfflinePage,
        Answer::ShowOfflinePage}},
      {"spread over minutes",
       {0, 50, 100, 150},
       {Answer::Reload, Answer::Reload, Answer::Reload, Answer::Reload}},
      {"the first is still within the window",
       {0, 30, 59},
       {Answer::Reload, Answer::Reload, Answer::ShowOfflinePage}},
      {"the first has just left the window", {0, 30, 60}, {Answer::Reload, Answer::Reload, Answer::Reload}},
      {"quiet again after a loop",
       {0, 1, 2, 100},
       {Answer::Reload, Answer::Reload, Answer::ShowOfflinePage, Answer::Reload}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CrashLoopGuard guard;
    const auto start = CrashLoopGuard::Clock::time_point{} + std::chrono::hours(1);
    for (size_t i = 0; i < c.seconds.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(guard.on_crash(start + std::chrono::seconds(c.seconds[i])), c.answers[i]);
    }
  }
}

}  // namespace
}  // namespace tavolo::webview
