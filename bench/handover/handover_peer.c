// SPDX-License-Identifier: MIT
// A minimal GTK application with an application id: the first launch owns the id on the
// session bus and opens one window; a later launch is forwarded by GLib to the first, which
// presents its window, and ends. The yardstick for Tavolo's own hand-over.
#include <gtk/gtk.h>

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
  gtk_widget_show_all(window);
}

int main(int argc, char** argv) {
  GtkApplication* app = gtk_application_new("br.com.tavolo.bench.HandoverPeer", G_APPLICATION_DEFAULT_FLAGS);
  g_signal_connect(app, "activate", G_CALLBACK(on_activate), NULL);
  int status = g_application_run(G_APPLICATION(app), argc, argv);
  g_object_unref(app);
  return status;
}
