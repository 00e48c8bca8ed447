// SPDX-License-Identifier: MIT
// Internal to the engine module: a web process that crashed or was killed for its memory
// takes the page with it; the view loads its last address again, or shows the offline page
// when the process keeps crashing (CrashLoopGuard). An end asked for through the API is left alone.
#pragma once

#include <webkit2/webkit2.h>

namespace tavolo::webview {

void connect_crash_recovery(WebKitWebView* view);

}  // namespace tavolo::webview
