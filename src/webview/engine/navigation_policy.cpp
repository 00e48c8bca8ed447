// SPDX-License-Identifier: MIT
// Navigation decisions: every navigation action (top frame and sub-frames) is decided in
// place by the shell's chain; nothing is ever handed to another program. New-window and
// response decisions are left to the engine's defaults.
#include <webkit2/webkit2.h>

#include "url/url.h"
#include "webview/engine/navigation_policy.h"
#include "webview/engine/owned_handler_data.h"

namespace tavolo::webview {
namespace {

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  const auto& hooks = *static_cast<const PolicyHooks*>(data);
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
  const char* address = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (!address) return FALSE;

  bool allow = true;  // an address that does not parse is allowed
  if (const auto parsed = url::parse(address); parsed && hooks.allow_navigation) {
    try {
      allow = hooks.allow_navigation(*parsed);
    } catch (...) {
      allow = false;  // a failing hook refuses; nothing escapes into the engine
    }
  }
  if (allow) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

}  // namespace

void connect_navigation_policy(WebKitWebView* view, const PolicyHooks& hooks) {
  connect_with_owned_data(view, "decide-policy", G_CALLBACK(on_decide_policy), hooks);
}

}  // namespace tavolo::webview
