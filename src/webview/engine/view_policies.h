// SPDX-License-Identifier: MIT
// Internal to the engine module: connects the navigation, download, drop and side-button
// policies to one engine view. Called once per view by the view builder; the hooks must
// outlive the view (they are owned by the view's record).
#pragma once

#include <webkit2/webkit2.h>

#include "webview/policy_hooks.h"

namespace tavolo::webview {

void connect_navigation_policy(WebKitWebView* view, const PolicyHooks& hooks);
// Once per web context: "download-started" and each download's destination and failure.
void connect_download_policy(WebKitWebContext* context, const PolicyHooks& hooks);
void connect_drop_tracking(WebKitWebView* view, const PolicyHooks& hooks);
// Mouse buttons 8 and 9 become synthetic DOM mouse events; the engine's back/forward is suppressed.
void connect_side_buttons(WebKitWebView* view);

}  // namespace tavolo::webview
