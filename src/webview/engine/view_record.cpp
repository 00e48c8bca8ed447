// SPDX-License-Identifier: MIT
#include "webview/engine/view_record.h"

namespace tavolo::webview {
namespace {

// Ties a heap-allocated ViewRecord to its web view as GObject data under one key, so a lookup
// needs only the view and GLib deletes the record.
constexpr char kRecordKey[] = "tavolo-view-record";

}  // namespace

void attach_view_record(WebKitWebView* view, ViewRecord* record) {
  g_object_set_data_full(G_OBJECT(view), kRecordKey, record,
                         [](gpointer data) { delete static_cast<ViewRecord*>(data); });
}

ViewRecord* view_record(WebKitWebView* view) {
  return static_cast<ViewRecord*>(g_object_get_data(G_OBJECT(view), kRecordKey));
}

}  // namespace tavolo::webview
