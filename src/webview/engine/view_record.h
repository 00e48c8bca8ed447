// SPDX-License-Identifier: MIT
// Internal to the engine module: what one engine view carries for our handlers (its label, hooks,
// local page handler, message handler, scripts waiting for the first commit). Owned by the
// view itself (object data), so it lives exactly as long as the view's signal handlers.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "content/local_page_handler.h"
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
};

void attach_view_record(WebKitWebView* view, ViewRecord* record);  // takes ownership
ViewRecord* view_record(WebKitWebView* view);                     // nullptr when none

}  // namespace tavolo::webview
