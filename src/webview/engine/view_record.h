// SPDX-License-Identifier: MIT
// Internal to the engine module: what one engine view carries for our handlers (its label, hooks,
// local page handler, message handler, scripts waiting for the first commit, the address of
// the document shown, the offline page's retry address, recent crashes). Owned by the view
// itself (object data, freed when the view is finalized), so it outlives the view's signal
// handlers, which go when the view is disposed. The download policy finds it through the
// downloading view.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "content/local_page_handler.h"
#include "webview/crash_loop_guard.h"
#include "webview/policy_hooks.h"
#include "webview/scheme_request.h"

namespace tavolo::webview {

struct ViewRecord {
  std::string label;
  PolicyHooks hooks;
  content::LocalPageHandler local_pages;
  SchemeHandler message_handler;
  bool committed = false;
  std::vector<std::string> pending_scripts;
  struct LoadState {
    // The top-level address of the document on screen, set when a load commits. The page
    // bridge classifies calls by it: the engine's own "current address" already names a load
    // that has only started, while the old document still runs and can still call.
    std::string committed_address;
    // What the offline page stands in for: its reloads load this address instead (empty: the
    // page reloads itself, as for a start address that does not parse).
    std::string retry_address;
    CrashLoopGuard crashes;
  } load;
};

void attach_view_record(WebKitWebView* view, ViewRecord* record);  // takes ownership
ViewRecord* view_record(WebKitWebView* view);                      // nullptr when none

}  // namespace tavolo::webview
