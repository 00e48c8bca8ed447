// SPDX-License-Identifier: MIT
// The rule that keeps a crashing web process from being restarted in a tight loop: a crash
// is answered by reloading the page, unless this is the third crash within 60 s; then the
// offline page is shown, whose retry (every 5 s) loads the page again. Pure: the caller
// gives the time.
#pragma once

#include <chrono>
#include <deque>

namespace tavolo::webview {

class CrashLoopGuard {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kCrashLimit = 3;
  static constexpr std::chrono::seconds kWindow{60};

  enum class Answer { Reload, ShowOfflinePage };

  // Records a crash at `now` (never earlier than the one before) and answers it.
  Answer on_crash(Clock::time_point now);

 private:
  std::deque<Clock::time_point> recent_;  // crashes within the window, oldest first
};

}  // namespace tavolo::webview
