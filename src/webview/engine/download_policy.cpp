// SPDX-License-Identifier: MIT
// Downloads are accepted without asking and saved in the download directory under the
// suggested name, made unique with " (n)". The chosen name is reserved on disk before the
// engine gets it (download_reservation.h), so simultaneous downloads never share a file.
#include <webkit2/webkit2.h>

#include <memory>

#include "webview/download_directory.h"
#include "webview/download_naming.h"
#include "webview/download_reservation.h"
#include "webview/engine/owned_handler_data.h"
#include "webview/engine/view_policies.h"

namespace tavolo::webview {
namespace {

using SharedHooks = std::shared_ptr<const PolicyHooks>;

constexpr const char* kStateKey = "tavolo-download-state";

// Lives on the download object; nothing remains after the download is gone.
struct DownloadState {
  bool failed = false;
  ReservedPath reserved;
};

DownloadState& state_of(WebKitDownload* download) {
  return *static_cast<DownloadState*>(g_object_get_data(G_OBJECT(download), kStateKey));
}

bool ask_shell(const PolicyHooks& hooks, const std::string& address, std::string& path) {
  if (!hooks.on_download_start) return true;
  try {
    return hooks.on_download_start(address, path);
  } catch (...) {
    return false;  // a failing hook refuses; nothing escapes into the engine
  }
}

gboolean on_decide_destination(WebKitDownload* download, const char* suggested, gpointer data) {
  const PolicyHooks& hooks = **static_cast<SharedHooks*>(data);
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* address = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (!address) {
    // Returning TRUE without a destination would leave the download waiting forever.
    webkit_download_cancel(download);
    return TRUE;
  }

  DownloadState& state = state_of(download);
  state.reserved =
      reserve_download_path(download_directory(), download_name_for(suggested ? suggested : "", address));
  std::string path = state.reserved.path;
  if (!ask_shell(hooks, address, path)) {
    release_placeholder(state.reserved);
    state.reserved = {};
    webkit_download_cancel(download);
    return TRUE;
  }
  if (path != state.reserved.path) {
    release_placeholder(state.reserved);  // the shell chose elsewhere; that file is not ours
    state.reserved = {};
  } else if (state.reserved.placeholder) {
    // The only file the engine may replace is our own empty placeholder.
    webkit_download_set_allow_overwrite(download, TRUE);
  }
  webkit_download_set_destination(download, path.c_str());
  return TRUE;
}

void on_failed(WebKitDownload* download, GError*, gpointer) {
  DownloadState& state = state_of(download);
  state.failed = true;
  release_placeholder(state.reserved);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  g_object_set_data_full(G_OBJECT(download), kStateKey, new DownloadState,
                         [](gpointer state) { delete static_cast<DownloadState*>(state); });
  connect_with_owned_data(download, "decide-destination", G_CALLBACK(on_decide_destination),
                          *static_cast<SharedHooks*>(data));
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
}

}  // namespace

void connect_download_policy(WebKitWebContext* context, const PolicyHooks& hooks) {
  connect_with_owned_data(context, "download-started", G_CALLBACK(on_download_started),
                          std::make_shared<const PolicyHooks>(hooks));
}

}  // namespace tavolo::webview
