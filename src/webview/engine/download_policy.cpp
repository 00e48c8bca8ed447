// SPDX-License-Identifier: MIT
// Downloads are accepted without asking and saved in the download directory under the
// suggested name, made unique with " (n)". The engine writes each one inside a staging folder
// of ours, and the finished file is moved into the download directory without ever replacing
// an entry (download_staging.h), so links planted there are never written through, racing
// downloads never share a file, and a partial file never sits under a final name.
#include <webkit2/webkit2.h>

#include <cstdint>
#include <optional>

#include "webview/download_directory.h"
#include "webview/download_naming.h"
#include "webview/download_staging.h"
#include "webview/engine/download_policy.h"
#include "webview/engine/view_record.h"

namespace tavolo::webview {
namespace {

constexpr const char* kStateKey = "tavolo-download-state";

// Lives on the download object; nothing remains after the download is gone (the staging
// folder goes with it).
struct DownloadState {
  bool failed = false;
  DownloadName name;
  std::optional<StagedDownload> staged;
};

DownloadState& state_of(WebKitDownload* download) {
  return *static_cast<DownloadState*>(g_object_get_data(G_OBJECT(download), kStateKey));
}

// One web context serves every view on the same data directory, so the hook is that of the
// view the download came from. A download that no view of ours started (none does today) is
// saved without asking.
bool ask_shell(WebKitDownload* download, const std::string& address, std::string& path) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  const ViewRecord* record = view ? view_record(view) : nullptr;
  if (!record || !record->hooks.on_download_start) return true;
  // A copy: the hook may destroy the view, and the record with it.
  const auto hook = record->hooks.on_download_start;
  try {
    return hook(address, path);
  } catch (...) {
    return false;  // a failing hook refuses; nothing escapes into the engine
  }
}

// The length of the file as the response declares it: nullopt where it declares none (or 0),
// and where a content coding makes it count the coded bytes, not the saved ones.
std::optional<uint64_t> declared_file_length(WebKitDownload* download) {
  WebKitURIResponse* response = webkit_download_get_response(download);
  const guint64 declared = response ? webkit_uri_response_get_content_length(response) : 0;
  if (declared == 0) return std::nullopt;
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  const char* coding = headers ? soup_message_headers_get_one(headers, "Content-Encoding") : nullptr;
  if (coding && g_ascii_strcasecmp(coding, "identity") != 0) return std::nullopt;
  return declared;
}

// A folder that cannot take the file (read-only, not ours to write, or a file system without
// room for the declared length) is treated like a missing download folder: the file goes to the
// working directory rather than nowhere. Where neither can take it, nothing is written at all.
Result<StagedDownload> stage_in(const std::string& folder, std::optional<uint64_t> length) {
  auto staged = StagedDownload::create(folder, length);
  if (staged) return staged;
  const std::string fallback = working_directory();
  if (fallback == folder) return staged;
  return StagedDownload::create(fallback, length);
}

gboolean on_decide_destination(WebKitDownload* download, const char* suggested, gpointer) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* address = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (!address) {
    // Returning TRUE without a destination would leave the download waiting forever.
    webkit_download_cancel(download);
    return TRUE;
  }

  DownloadState& state = state_of(download);
  state.name = download_name_for(suggested ? suggested : "", address);
  std::string folder = download_directory();
  // The shell may choose another folder or name; " (n)" is settled when the file moves in.
  const std::string proposed = path_in_folder(folder, state.name.with_counter(0));
  std::string path = proposed;
  if (!ask_shell(download, address, path)) {
    webkit_download_cancel(download);
    return TRUE;
  }
  if (path != proposed) {
    const auto slash = path.rfind('/');
    folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    state.name = split_suggested_name(slash == std::string::npos ? path : path.substr(slash + 1));
  }

  // "decide-destination" comes after the response, so its declared length is known here.
  auto staged = stage_in(folder, declared_file_length(download));
  if (!staged) {
    webkit_download_cancel(download);  // nowhere can take the file; failures are not reported
    return TRUE;
  }
  state.staged.emplace(std::move(*staged));
  webkit_download_set_destination(download, state.staged->engine_path().c_str());
  return TRUE;
}

void on_failed(WebKitDownload* download, GError*, gpointer) { state_of(download).failed = true; }

// The engine reports a body cut short by a connection that says "Connection: close" as finished.
// A length that the response declared and that did not arrive means the file is incomplete.
// With a content coding the declared length counts the coded bytes, not the saved ones, and
// tells nothing. The engine gives nothing else to go by: a chunked body cut between chunks, and
// a coded one cut short on such a connection, are reported exactly as whole ones (other cuts
// end in "failed").
bool arrived_whole(WebKitDownload* download) {
  const auto declared = declared_file_length(download);
  return !declared || webkit_download_get_received_data_length(download) >= *declared;
}

// After "failed" too: the engine emits "finished" for every download that ends.
void on_finished(WebKitDownload* download, gpointer) {
  DownloadState& state = state_of(download);
  if (state.staged && !state.failed && arrived_whole(download))
    static_cast<void>(state.staged->deliver(state.name));
  state.staged.reset();  // removes the staging folder and whatever is left in it
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_object_set_data_full(G_OBJECT(download), kStateKey, new DownloadState,
                         [](gpointer state) { delete static_cast<DownloadState*>(state); });
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), nullptr);
}

}  // namespace

void connect_download_policy(WebKitWebContext* context) {
  // Downloads of a copy that was killed left their staging folders; nothing else is touched.
  const std::string folder = existing_download_directory();
  remove_interrupted_downloads(folder);
  // Downloads whose folder could not take them were written in the working directory.
  if (const std::string fallback = working_directory(); fallback != folder)
    remove_interrupted_downloads(fallback);
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace tavolo::webview
