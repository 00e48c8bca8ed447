// SPDX-License-Identifier: MIT
// Internal to the engine module: files dragged over and dropped on a view. The view builder
// connects it once per view; it keeps its own copy of the hooks for as long as the view's
// signal connection lives.
#pragma once

#include <webkit2/webkit2.h>

#include "webview/policy_hooks.h"

namespace tavolo::webview {

void connect_drop_tracking(WebKitWebView* view, const PolicyHooks& hooks);

}  // namespace tavolo::webview
