// SPDX-License-Identifier: MIT
// A minimal GTK application with an application id: the first launch owns the id on the
// session bus and opens one window; a later launch is forwarded by GLib to the first, which
// presents its window, and ends. The yardstick for Tavolo's own hand-over.
// Built three times: GTK only (handover_peer); with HANDOVER_PEER_WEBKIT, linking WebKitGTK
// (handover_peer_webkit), whose every launch maps the engine's library tree at exec; and with
// HANDOVER_PEER_GTK_FIRST, initialising GTK before GLib's single-instance check as Tavolo's
// launch order does (handover_peer_gtk_first): the floor under that order.
#include <gtk/gtk.h>
#ifdef HANDOVER_PEER_WEBKIT
#include <webkit2/webkit2.h>
#endif

static void on_activate(GtkApplication* app, gpointer data) {
  (void)data;
  GList* windows = gtk_application_get_windows(app);
  if (windows) {
    gtk_window_present_with_time(GTK_WINDOW(windows->data), GDK_CURRENT_TIME);
    return;
  }
  GtkWidget* window = gtk_application_window_new(app);
  gtk_window_set_title(GTK_WINDOW(window), "Hand-over peer");
  gtk_window_set_default_size(GTK_WINDOW(window), 640, 480);
#ifdef HANDOVER_PEER_WEBKIT
  // A use of the engine keeps the linker from dropping it as unneeded.
  gtk_container_add(GTK_CONTAINER(window), webkit_web_view_new());
#endif
  gtk_widget_show_all(window);
}

#if defined(HANDOVER_PEER_WEBKIT)
#define HANDOVER_PEER_ID "br.com.tavolo.bench.HandoverPeerWebKit"
#elif defined(HANDOVER_PEER_GTK_FIRST)
#define HANDOVER_PEER_ID "br.com.tavolo.bench.HandoverPeerGtkFirst"
#else
#define HANDOVER_PEER_ID "br.com.tavolo.bench.HandoverPeer"
#endif

int main(int argc, char** argv) {
#ifdef HANDOVER_PEER_GTK_FIRST
  if (!gtk_init_check(NULL, NULL)) return 1;
#endif
  // Each build has its own id, so all can run on one bus side by side.
  GtkApplication* app = gtk_application_new(HANDOVER_PEER_ID, G_APPLICATION_DEFAULT_FLAGS);
  g_signal_connect(app, "activate", G_CALLBACK(on_activate), NULL);
  int status = g_application_run(G_APPLICATION(app), argc, argv);
  g_object_unref(app);
  return status;
}
