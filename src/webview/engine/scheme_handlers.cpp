// SPDX-License-Identifier: MIT
// The engine side of the `tavolo` and `ipc` schemes: turns the engine's request into a
// SchemeRequest (never reading its body), runs the local page handler on a worker thread,
// and finishes every request on the main thread with its status, content type and headers.
#include "webview/engine/scheme_handlers.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <optional>
#include <string>

#include "base/glib_owners.h"
#include "webview/engine/view_record.h"

namespace tavolo::webview {
namespace {

void finish(WebKitURISchemeRequest* request, const content::PageResponse& page) {
  GBytesPtr body{g_bytes_new(page.body.data(), page.body.size())};
  GObjectPtr<GInputStream> stream{g_memory_input_stream_new_from_bytes(body.get())};
  GObjectPtr<WebKitURISchemeResponse> response{
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(page.body.size()))};
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(page.status),
                                        soup_status_get_phrase(static_cast<guint>(page.status)));
  if (!page.content_type.empty())
    webkit_uri_scheme_response_set_content_type(response.get(), page.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : page.headers)
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

content::PageResponse plain_text(int status, std::string text) {
  content::PageResponse page;
  page.status = status;
  page.content_type = "text/plain";
  page.body = std::move(text);
  return page;
}

ViewRecord* record_of(WebKitURISchemeRequest* request) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  return view ? view_record(view) : nullptr;
}

// One local page request on its way to a worker and back.
struct LocalPageJob {
  GObjectPtr<WebKitURISchemeRequest> request;
  content::LocalPageHandler handler;
  std::string address;
  content::PageResponse response;
};

void respond_on_worker(GTask*, gpointer, gpointer data, GCancellable*) {
  auto* job = static_cast<LocalPageJob*>(data);
  job->response = job->handler.respond(job->address);
}

void finish_on_main(GObject*, GAsyncResult* result, gpointer) {
  auto* job = static_cast<LocalPageJob*>(g_task_get_task_data(G_TASK(result)));
  finish(job->request.get(), job->response);
}

}  // namespace

void serve_local_page(WebKitURISchemeRequest* request, gpointer) {
  ViewRecord* record = record_of(request);
  if (!record) {
    finish(request, plain_text(404, "not found"));
    return;
  }
  auto* job = new LocalPageJob{
      ref_object(request), record->local_pages, webkit_uri_scheme_request_get_uri(request), {}};
  GObjectPtr<GTask> task{g_task_new(nullptr, nullptr, finish_on_main, nullptr)};
  g_task_set_task_data(task.get(), job, [](gpointer data) { delete static_cast<LocalPageJob*>(data); });
  g_task_run_in_thread(task.get(), respond_on_worker);
}

// Only the address and the headers the bridge asks for are read. The request body is never touched: the
// engine's body accessor resolves blob references in this process, where there is no blob
// registry, and crashes on any Blob or FormData body, so page calls carry their arguments
// in a header instead.
void serve_message(WebKitURISchemeRequest* request, gpointer) {
  ViewRecord* record = record_of(request);
  if (!record || !record->message_handler) {
    finish(request, plain_text(404, "bridge not available"));
    return;
  }
  auto held = std::shared_ptr<WebKitURISchemeRequest>(ref_object(request).release(), GObjectUnref{});
  SchemeRequest call;
  call.uri = webkit_uri_scheme_request_get_uri(request);
  if (const char* method = webkit_uri_scheme_request_get_http_method(request)) call.method = method;
  // The engine builds its header list on the first look, but no value is copied or scanned
  // on our side before the bridge asks for it by name.
  call.header = [held](std::string_view name) -> std::optional<std::string_view> {
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(held.get());
    if (!headers) return std::nullopt;
    const char* value = soup_message_headers_get_one(headers, std::string(name).c_str());
    if (!value) return std::nullopt;
    return std::string_view(value);
  };
  call.webview_label = record->label;
  call.page_address = record->load.committed_address;
  record->message_handler(std::move(call), [held = std::move(held)](const content::PageResponse& page) {
    finish(held.get(), page);
  });
}

}  // namespace tavolo::webview
