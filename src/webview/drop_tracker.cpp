// SPDX-License-Identifier: MIT
#include "webview/drop_tracker.h"

#include <utility>

namespace tavolo::webview {

DropEvent DropTracker::data_received(std::vector<std::string> paths) {
  // Also when the engine asks again for the list of a drag that is already over the view.
  phase_ = Phase::DataReceived;
  // Copied, since the next line moves the list into the event and drop() needs it later.
  paths_ = paths;
  return DropEvent{DropEvent::Phase::Enter, std::move(paths), x_, y_};
}

std::optional<DropEvent> DropTracker::motion(int32_t x, int32_t y) {
  x_ = x;
  y_ = y;
  // The position is stored before this check, so an Enter that follows early motion still carries
  // the latest coordinates.
  if (phase_ != Phase::DataReceived) return std::nullopt;
  return DropEvent{DropEvent::Phase::Over, {}, x_, y_};
}

bool DropTracker::leave() {
  if (phase_ == Phase::Idle) return false;
  // paths_ stays set, because a drop() that comes before deferred_leave() still hands the list
  // over.
  phase_ = Phase::LeavePending;
  return true;
}

std::optional<DropEvent> DropTracker::deferred_leave() {
  // A drop() or new data_received() since leave() has changed the phase, so the queued call then
  // reports nothing.
  if (phase_ != Phase::LeavePending) return std::nullopt;
  phase_ = Phase::Idle;
  paths_.reset();
  return DropEvent{DropEvent::Phase::Leave, {}, x_, y_};
}

std::optional<DropEvent> DropTracker::drop() {
  if (phase_ != Phase::LeavePending || !paths_) return std::nullopt;
  std::vector<std::string> paths = std::move(*paths_);
  paths_.reset();
  phase_ = Phase::Idle;
  return DropEvent{DropEvent::Phase::Drop, std::move(paths), x_, y_};
}

}  // namespace tavolo::webview
