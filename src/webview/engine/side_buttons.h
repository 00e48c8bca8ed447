// SPDX-License-Identifier: MIT
// Internal to the engine module: the mouse's side buttons. The view builder connects it once
// per view.
#pragma once

#include <webkit2/webkit2.h>

namespace tavolo::webview {

// Mouse buttons 8 and 9 become synthetic DOM mouse events; the engine's back/forward is suppressed.
void connect_side_buttons(WebKitWebView* view);

}  // namespace tavolo::webview
