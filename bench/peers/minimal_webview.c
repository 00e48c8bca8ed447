// SPDX-License-Identifier: MIT
// The floor every start-up benchmark compares with: one GTK window, one web view,
// one page, nothing else. Loads argv[1] (or $TAVOLO_URL) and quits when the window
// closes. With CASCO_WEBVIEW_AUTOMATION=true it accepts WebDriver sessions and hands
// them its one view, so the end-to-end harness can be proven before the app exists.
#include <gtk/gtk.h>
#include <string.h>
#include <webkit2/webkit2.h>

static WebKitWebView* on_create_web_view(WebKitAutomationSession* session, gpointer view) {
  (void)session;
  return WEBKIT_WEB_VIEW(view);  // the signal expects a view the session does not own
}

static void on_automation_started(WebKitWebContext* context, WebKitAutomationSession* session,
                                  gpointer view) {
  (void)context;
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "MinimalWebView");
  webkit_application_info_set_version(info, 0, 1, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect_object(session, "create-web-view", G_CALLBACK(on_create_web_view), view, 0);
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  const char* uri = argc > 1 ? argv[1] : g_getenv("TAVOLO_URL");
  if (uri == NULL || *uri == '\0') {
    g_printerr("usage: minimal_webview URL (or set TAVOLO_URL)\n");
    return 2;
  }
  const char* automation_switch = g_getenv("CASCO_WEBVIEW_AUTOMATION");
  const gboolean automation = automation_switch != NULL && strcmp(automation_switch, "true") == 0;

  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_set_automation_allowed(context, automation);
  WebKitWebView* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                     "is-controlled-by-automation", automation, NULL));
  if (automation) {
    g_signal_connect_object(context, "automation-started", G_CALLBACK(on_automation_started), view, 0);
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "minimal_webview");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  webkit_web_view_load_uri(view, uri);
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(GTK_WIDGET(view));
  gtk_main();
  g_object_unref(context);
  return 0;
}
