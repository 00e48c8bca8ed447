// SPDX-License-Identifier: MIT
// Internal to the engine module: the built-in offline page in place of a web address that
// cannot be reached. The page itself is unchanged (served by the `tavolo` scheme with its
// policy); its reloads, by its 5 s timer or its button, are turned into a new load of the
// address it stands for, so the platform's page replaces it as soon as it answers.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "webview/engine/view_record.h"

namespace tavolo::webview {

// Connect before the navigation policy: the retry must see the offline page's reload first.
void connect_offline_fallback(WebKitWebView* view);

// Loads the offline page; from then on its reloads load `retry_address` (kept when empty).
void show_offline_page(WebKitWebView* view, ViewRecord& record, const std::string& retry_address);

}  // namespace tavolo::webview
