// SPDX-License-Identifier: MIT
#include "webview/crash_loop_guard.h"

namespace tavolo::webview {

// Drops crashes aged 60 s or more, then counts this one: at 0, 30 and 60 s, the third still
// reloads.
CrashLoopGuard::Answer CrashLoopGuard::on_crash(Clock::time_point now) {
  while (!recent_.empty() && now - recent_.front() >= kWindow) recent_.pop_front();
  recent_.push_back(now);
  return recent_.size() >= static_cast<size_t>(kCrashLimit) ? Answer::ShowOfflinePage : Answer::Reload;
}

}  // namespace tavolo::webview
