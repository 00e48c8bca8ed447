// SPDX-License-Identifier: MIT
// Files dragged over the view: the view's drag signals go through a DropTracker, and what it
// answers is reported to the shell as enter, over, drop and leave. A drop the shell takes
// never reaches the engine, so the view does not navigate to the dropped file. Other drags
// (text) stay with the engine.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>

#include "webview/drop_tracker.h"
#include "webview/engine/drop_tracking.h"
#include "webview/engine/owned_handler_data.h"
#include "webview/uri_list.h"

namespace tavolo::webview {
namespace {

struct ViewDrops {
  PolicyHooks hooks;
  DropTracker tracker;

  bool report(const std::optional<DropEvent>& event) const {
    if (!event || !hooks.on_drop) return true;
    try {
      return hooks.on_drop(*event);
    } catch (...) {
      return true;  // the drop was taken from the engine already; nothing escapes into it
    }
  }
};
using SharedDrops = std::shared_ptr<ViewDrops>;

ViewDrops& drops_of(gpointer data) { return **static_cast<SharedDrops*>(data); }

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
  ViewDrops& drops = drops_of(user_data);
  drops.report(drops.tracker.data_received(dropped_paths(uris)));
}

gboolean on_drag_motion(GtkWidget*, GdkDragContext*, gint x, gint y, guint, gpointer user_data) {
  ViewDrops& drops = drops_of(user_data);
  drops.report(drops.tracker.motion(x, y));
  return FALSE;  // the engine's own drag feedback continues
}

void on_drag_leave(GtkWidget*, GdkDragContext*, guint, gpointer user_data) {
  ViewDrops& drops = drops_of(user_data);
  if (!drops.tracker.leave() || !drops.hooks.post) return;
  // The posted work holds its own share of the state, so it is safe even if the view is
  // destroyed before it runs.
  drops.hooks.post(
      [shared = *static_cast<SharedDrops*>(user_data)] { shared->report(shared->tracker.deferred_leave()); });
}

gboolean on_drag_drop(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer user_data) {
  ViewDrops& drops = drops_of(user_data);
  const auto drop = drops.tracker.drop();
  if (!drop) return FALSE;
  gdk_drop_finish(context, TRUE, time);
  return drops.report(drop) ? TRUE : FALSE;
}

}  // namespace

void connect_drop_tracking(WebKitWebView* view, const PolicyHooks& hooks) {
  auto drops = std::make_shared<ViewDrops>();
  drops->hooks = hooks;
  connect_with_owned_data(view, "drag-data-received", G_CALLBACK(on_drag_data_received), drops);
  connect_with_owned_data(view, "drag-motion", G_CALLBACK(on_drag_motion), drops);
  connect_with_owned_data(view, "drag-leave", G_CALLBACK(on_drag_leave), drops);
  connect_with_owned_data(view, "drag-drop", G_CALLBACK(on_drag_drop), drops);
}

}  // namespace tavolo::webview
