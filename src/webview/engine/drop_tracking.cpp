// SPDX-License-Identifier: MIT
// Files dragged over the view: reported to the shell as enter, over, drop and leave.
// GTK emits "drag-leave" just before "drag-drop", so a leave is deferred to an idle
// callback and a drop that follows wins over it. A drop the shell takes never reaches the
// engine, so the view does not navigate to the dropped file. Other drags (text) stay with
// the engine.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>

#include "webview/engine/owned_handler_data.h"
#include "webview/uri_list.h"
#include "webview/engine/view_policies.h"

namespace tavolo::webview {
namespace {

struct DropTracker {
  enum class Phase { Idle, DataReceived, LeavePending };
  PolicyHooks hooks;
  Phase phase = Phase::Idle;
  std::optional<std::vector<std::string>> paths;
  int32_t x = 0;
  int32_t y = 0;

  bool report(DropEvent::Phase event_phase, std::vector<std::string> event_paths = {}) const {
    if (!hooks.on_drop) return true;
    try {
      return hooks.on_drop(DropEvent{event_phase, std::move(event_paths), x, y});
    } catch (...) {
      return true;  // the drop was taken from the engine already; nothing escapes into it
    }
  }
};
using SharedTracker = std::shared_ptr<DropTracker>;

DropTracker& tracker_of(gpointer data) { return **static_cast<SharedTracker*>(data); }

bool is_uri_list(GtkSelectionData* data) {
  return gtk_selection_data_get_target(data) == gdk_atom_intern_static_string("text/uri-list");
}

void on_drag_data_received(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint,
                           gpointer user_data) {
  if (!data || !is_uri_list(data)) return;
  gchar** raw = gtk_selection_data_get_uris(data);
  if (!raw) return;
  std::vector<std::string> uris;
  for (gchar** item = raw; *item; ++item) uris.emplace_back(*item);
  g_strfreev(raw);

  DropTracker& tracker = tracker_of(user_data);
  // Every delivery of the list is an enter, also when the engine asks again for the same drag.
  tracker.phase = DropTracker::Phase::DataReceived;
  tracker.paths = dropped_paths(uris);
  tracker.report(DropEvent::Phase::Enter, *tracker.paths);
}

gboolean on_drag_motion(GtkWidget*, GdkDragContext*, gint x, gint y, guint, gpointer user_data) {
  DropTracker& tracker = tracker_of(user_data);
  tracker.x = x;
  tracker.y = y;
  if (tracker.phase == DropTracker::Phase::DataReceived) tracker.report(DropEvent::Phase::Over);
  return FALSE;  // the engine's own drag feedback continues
}

gboolean on_deferred_leave(gpointer user_data) {
  DropTracker& tracker = tracker_of(user_data);
  if (tracker.phase == DropTracker::Phase::LeavePending) {
    tracker.phase = DropTracker::Phase::Idle;
    tracker.paths.reset();
    tracker.report(DropEvent::Phase::Leave);
  }
  return G_SOURCE_REMOVE;
}

void on_drag_leave(GtkWidget*, GdkDragContext*, guint, gpointer user_data) {
  DropTracker& tracker = tracker_of(user_data);
  if (tracker.phase == DropTracker::Phase::Idle) return;
  tracker.phase = DropTracker::Phase::LeavePending;
  // The idle callback holds its own share of the tracker, so it is safe even if the view
  // is destroyed before it runs.
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, on_deferred_leave,
                  new SharedTracker(*static_cast<SharedTracker*>(user_data)),
                  [](gpointer owned) { delete static_cast<SharedTracker*>(owned); });
}

// The drop is reported where the pointer was last seen over the view (the last motion).
gboolean on_drag_drop(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer user_data) {
  DropTracker& tracker = tracker_of(user_data);
  if (tracker.phase != DropTracker::Phase::LeavePending || !tracker.paths) return FALSE;
  std::vector<std::string> paths = std::move(*tracker.paths);
  tracker.paths.reset();
  gdk_drop_finish(context, TRUE, time);
  tracker.phase = DropTracker::Phase::Idle;
  return tracker.report(DropEvent::Phase::Drop, std::move(paths)) ? TRUE : FALSE;
}

}  // namespace

void connect_drop_tracking(WebKitWebView* view, const PolicyHooks& hooks) {
  auto tracker = std::make_shared<DropTracker>();
  tracker->hooks = hooks;
  connect_with_owned_data(view, "drag-data-received", G_CALLBACK(on_drag_data_received), tracker);
  connect_with_owned_data(view, "drag-motion", G_CALLBACK(on_drag_motion), tracker);
  connect_with_owned_data(view, "drag-leave", G_CALLBACK(on_drag_leave), tracker);
  connect_with_owned_data(view, "drag-drop", G_CALLBACK(on_drag_drop), tracker);
}

}  // namespace tavolo::webview
