// SPDX-License-Identifier: MIT
#include "webview/engine/crash_recovery.h"

#include <string>

#include "content/local_page_address.h"
#include "webview/engine/offline_fallback.h"
#include "webview/engine/view_record.h"

namespace tavolo::webview {
namespace {

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  ViewRecord* record = view_record(view);
  if (!record) return;
  const char* uri = webkit_web_view_get_uri(view);  // the page being shown or being loaded
  const std::string address = uri ? uri : "";
  if (record->load.crashes.on_crash(CrashLoopGuard::Clock::now()) ==
      CrashLoopGuard::Answer::ShowOfflinePage) {
    // The offline page's own retry, 5 s later, tries the address again.
    show_offline_page(view, *record,
                      content::is_local_page(std::string_view(address)) ? std::string() : address);
  } else if (!address.empty()) {
    webkit_web_view_load_uri(view, address.c_str());  // a fresh web process
  }
}

}  // namespace

void connect_crash_recovery(WebKitWebView* view) {
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);
}

}  // namespace tavolo::webview
