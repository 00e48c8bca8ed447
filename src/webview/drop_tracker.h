// SPDX-License-Identifier: MIT
// The state of files dragged over a view, and which drag event each toolkit signal becomes.
// Pure: engine/drop_tracking.cpp feeds it the view's drag signals and reports what it
// answers. GTK emits "drag-leave" just before "drag-drop", so a leave only becomes pending;
// the caller runs deferred_leave() in a later turn of the loop, and a drop that comes first wins.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "webview/policy_hooks.h"

namespace tavolo::webview {

class DropTracker {
 public:
  // A URI list arrived: every delivery is an enter, at the last pointer position.
  DropEvent data_received(std::vector<std::string> paths);
  // The pointer moved over the view: an over once data has arrived.
  std::optional<DropEvent> motion(int32_t x, int32_t y);
  // True when a deferred leave must be queued.
  bool leave();
  std::optional<DropEvent> deferred_leave();
  // The drop, at the last pointer position; nullopt leaves the drop to the engine.
  std::optional<DropEvent> drop();

 private:
  enum class Phase { Idle, DataReceived, LeavePending };
  Phase phase_ = Phase::Idle;
  std::optional<std::vector<std::string>> paths_;
  int32_t x_ = 0;
  int32_t y_ = 0;
};

}  // namespace tavolo::webview
