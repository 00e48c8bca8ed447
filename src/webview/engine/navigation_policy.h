// SPDX-License-Identifier: MIT
// Internal to the engine module: a view's navigation decisions, made by the shell's chain of
// hooks. The view builder connects it once per view; it keeps its own copy of the hooks for
// as long as the view's signal connection lives.
#pragma once

#include <webkit2/webkit2.h>

#include "webview/policy_hooks.h"

namespace tavolo::webview {

void connect_navigation_policy(WebKitWebView* view, const PolicyHooks& hooks);

}  // namespace tavolo::webview
