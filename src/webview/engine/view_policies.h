// SPDX-License-Identifier: MIT
// Internal to the engine module: connects the navigation, download, drop and side-button
// policies. The view builder connects the view policies once per view, each keeping its own
// copy of the hooks for as long as the view's signal connection lives; the web context
// registry connects the download policy once per context.
#pragma once

#include <webkit2/webkit2.h>

#include "webview/policy_hooks.h"

namespace tavolo::webview {

void connect_navigation_policy(WebKitWebView* view, const PolicyHooks& hooks);
// Once per web context: "download-started" and each download's destination and failure.
// The hooks asked are those in the record of the view the download came from.
void connect_download_policy(WebKitWebContext* context);
void connect_drop_tracking(WebKitWebView* view, const PolicyHooks& hooks);
// Mouse buttons 8 and 9 become synthetic DOM mouse events; the engine's back/forward is suppressed.
void connect_side_buttons(WebKitWebView* view);

}  // namespace tavolo::webview
