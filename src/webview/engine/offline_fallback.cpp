// SPDX-License-Identifier: MIT
#include "webview/engine/offline_fallback.h"

#include "content/local_page_address.h"
#include "webview/engine/load_failure.h"

namespace tavolo::webview {
namespace {

// The engine's error page is replaced only when the platform could not be reached at all.
gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent failed_at, const char* failing_address,
                        GError* error, gpointer) {
  ViewRecord* record = view_record(view);
  if (!record || !error || !shows_offline_page(failed_at, failing_address, *error)) return FALSE;
  show_offline_page(view, *record, failing_address);
  return TRUE;
}

// The offline page's reload becomes a new try of the address it stands for. Its own script
// only knows location.reload(); the address stays with the shell, out of the pages' reach.
gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  ViewRecord* record = view_record(view);
  if (!record || record->load.retry_address.empty() ||
      !content::is_local_page(record->load.committed_address))
    return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  if (!action || webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_RELOAD)
    return FALSE;
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* address = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (!address || !content::is_local_page(std::string_view(address))) return FALSE;
  webkit_policy_decision_ignore(decision);
  webkit_web_view_load_uri(view, record->load.retry_address.c_str());
  return TRUE;
}

}  // namespace

void connect_offline_fallback(WebKitWebView* view) {
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), nullptr);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
}

void show_offline_page(WebKitWebView* view, ViewRecord& record, const std::string& retry_address) {
  if (!retry_address.empty()) record.load.retry_address = retry_address;
  webkit_web_view_load_uri(view, std::string(content::kOfflinePageAddress).c_str());
}

}  // namespace tavolo::webview
