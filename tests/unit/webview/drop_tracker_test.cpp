// SPDX-License-Identifier: MIT
// Files dragged over a view: which toolkit signal becomes which drag event, and where.
#include "webview/drop_tracker.h"

#include <gtest/gtest.h>

#include <functional>

namespace tavolo::webview {
namespace {

using Phase = DropEvent::Phase;

// One step of a drag, and the event it must report (nullopt: none).
struct Step {
  const char* signal;
  std::function<std::optional<DropEvent>(DropTracker&)> run;
  std::optional<DropEvent> reported;
};

// The space in the name shows that paths pass through the tracker as plain text, with no escaping.
const std::vector<std::string> kPaths = {"/tmp/meu arquivo.txt"};

Step data() {
  return {"data", [](DropTracker& t) { return std::optional(t.data_received(kPaths)); }, {}};
}
Step motion(int32_t x, int32_t y) {
  return {"motion", [x, y](DropTracker& t) { return t.motion(x, y); }, {}};
}
Step leave() {
  // leave() yields only a yes or no, so the lambda turns yes into a marker event and no into
  // nullopt. That lets one Step type and one comparison serve all the signals.
  return {"leave",
          [](DropTracker& t) {
            return t.leave() ? std::optional(DropEvent{Phase::Leave, {}, -1, -1}) : std::nullopt;
          },
          {}};
}
// Calls deferred_leave() directly instead of waiting for a main loop, so a row decides whether the
// deferred leave runs before or after a drop.
Step idle() {
  return {"idle", [](DropTracker& t) { return t.deferred_leave(); }, {}};
}
Step drop() {
  return {"drop", [](DropTracker& t) { return t.drop(); }, {}};
}

// A step not wrapped in this keeps nullopt, and so asserts that the signal reports no event.
Step reports(Step step, std::optional<DropEvent> event) {
  step.reported = std::move(event);
  return step;
}

bool same(const std::optional<DropEvent>& a, const std::optional<DropEvent>& b) {
  // Two empty values match and one empty value does not. Past this line both hold an event and can
  // be dereferenced.
  if (!a || !b) return a.has_value() == b.has_value();
  return a->phase == b->phase && a->paths == b->paths && a->x == b->x && a->y == b->y;
}

TEST(DropTracker, SignalsBecomeDragEvents) {
  // "leave" rows report a marker event at (-1, -1) when a deferred leave is queued.
  const DropEvent queued{Phase::Leave, {}, -1, -1};
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // A motion before the list arrives reports nothing, yet its position is kept: motion(5, 6) gives
  // the later Enter its 5, 6. After the Leave, motion(9, 9) is silent again. After a Drop, both
  // the pending idle and a second drop report nothing.
  const Case cases[] = {
      {"over and out",
       {motion(5, 6), reports(data(), DropEvent{Phase::Enter, kPaths, 5, 6}),
        reports(motion(7, 8), DropEvent{Phase::Over, {}, 7, 8}), reports(leave(), queued),
        reports(idle(), DropEvent{Phase::Leave, {}, 7, 8}), motion(9, 9)}},
      {"the list asked for again is another enter",
       {motion(1, 2), reports(data(), DropEvent{Phase::Enter, kPaths, 1, 2}),
        reports(motion(3, 4), DropEvent{Phase::Over, {}, 3, 4}),
        reports(data(), DropEvent{Phase::Enter, kPaths, 3, 4})}},
      {"a drop wins over the leave before it, at the last pointer position",
       {reports(data(), DropEvent{Phase::Enter, kPaths, 0, 0}),
        reports(motion(40, 50), DropEvent{Phase::Over, {}, 40, 50}), reports(leave(), queued),
        reports(drop(), DropEvent{Phase::Drop, kPaths, 40, 50}), idle(), drop()}},
      {"nothing to drop without a list", {motion(1, 1), leave(), drop()}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One tracker lives through all steps of a case, because each result depends on the signals
    // before it; a new case starts from an empty one.
    DropTracker tracker;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE(std::to_string(i) + ": " + c.steps[i].signal);
      EXPECT_TRUE(same(c.steps[i].run(tracker), c.steps[i].reported));
    }
  }
}

}  // namespace
}  // namespace tavolo::webview
