// SPDX-License-Identifier: MIT
// What a window reports to the shell's window-event stream: toolkit events, theme changes
// and file drags. Pages subscribed through the page bridge receive them as events named by
// `window_event_name`. Device pixels are saturated to the 32-bit range by the producer.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "desktop/color_scheme.h"
#include "webview/policy_hooks.h"

namespace tavolo::shell {

struct CloseRequested {};
struct Destroyed {};
struct Focused {
  bool focused;
};
struct Moved {
  int32_t x;
  int32_t y;
};
struct Resized {
  uint32_t width;
  uint32_t height;
};
struct ScaleFactorChanged {
  double scale_factor;
};
struct ThemeChanged {
  desktop::ColorScheme theme;
};
struct DragDrop {
  using Phase = webview::DropEvent::Phase;  // the view's own phases, passed on as they are
  Phase phase;
  std::vector<std::string> paths;  // Enter and Drop only
  int32_t x = 0;                   // view coordinates; not for Leave
  int32_t y = 0;
};

using WindowEvent = std::variant<CloseRequested, Destroyed, Focused, Moved, Resized, ScaleFactorChanged,
                                 ThemeChanged, DragDrop>;

}  // namespace tavolo::shell
