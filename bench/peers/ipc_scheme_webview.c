// SPDX-License-Identifier: MIT
// The floor of the page-call benchmarks: one GTK window, one web view, the `ipc` scheme
// registered as Tavolo registers it (secure, CORS-enabled), and a handler that answers every
// request at once without looking at its headers: a preflight gets the allowed headers, any
// other request 403; and the `ipc` script message handler, whose messages it ignores unread.
// What a call costs this program is what the engine itself costs. With
// IPC_PEER_READS_KEY=1 it looks up one header first, as a program that keeps its call key in a
// header must.
#include <gtk/gtk.h>
#include <string.h>
#include <webkit2/webkit2.h>

static void answer(WebKitURISchemeRequest* request, guint status) {
  GInputStream* body = g_memory_input_stream_new();
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(body, 0);
  webkit_uri_scheme_response_set_status(response, status, NULL);
  webkit_uri_scheme_response_set_content_type(response, "text/plain");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
  if (status == 204) {
    soup_message_headers_append(headers, "Access-Control-Allow-Methods", "*");
    soup_message_headers_append(headers, "Access-Control-Allow-Headers",
                                "Content-Type, Casco-Invoke-Arguments");
    soup_message_headers_append(headers, "Access-Control-Max-Age", "600");
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(body);
}

static void serve_call(WebKitURISchemeRequest* request, gpointer data) {
  (void)data;
  // The engine builds its whole header list on the first look at any header.
  if (g_getenv("IPC_PEER_READS_KEY") != NULL) {
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    if (headers != NULL) (void)soup_message_headers_get_one(headers, "Casco-Invoke-Key");
  }
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  answer(request, method != NULL && strcmp(method, "OPTIONS") == 0 ? 204 : 403);
}

// The engine has already copied the message into a value of the UI process; nothing more.
static void ignore_message(WebKitUserContentManager* manager, WebKitJavascriptResult* result, gpointer data) {
  (void)manager;
  (void)result;
  (void)data;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  const char* uri = argc > 1 ? argv[1] : g_getenv("TAVOLO_URL");
  if (uri == NULL || *uri == '\0') {
    g_printerr("usage: ipc_scheme_webview URL (or set TAVOLO_URL)\n");
    return 2;
  }
  WebKitWebContext* context = webkit_web_context_new();
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "ipc");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "ipc");
  webkit_web_context_register_uri_scheme(context, "ipc", serve_call, NULL, NULL);
  WebKitWebView* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, NULL));
  WebKitUserContentManager* messages = webkit_web_view_get_user_content_manager(view);
  webkit_user_content_manager_register_script_message_handler(messages, "ipc");
  g_signal_connect(messages, "script-message-received::ipc", G_CALLBACK(ignore_message), NULL);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "ipc_scheme_webview");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  webkit_web_view_load_uri(view, uri);
  gtk_widget_show_all(window);
  gtk_main();
  g_object_unref(context);
  return 0;
}
