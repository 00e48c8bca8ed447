// SPDX-License-Identifier: MIT
// Internal to the engine module: the engine-side handlers of our two URI schemes. `tavolo` is
// answered by the view's LocalPageHandler on a worker thread; `ipc` goes to the view's
// message handler. Both answer on the main thread.
#pragma once

#include <webkit2/webkit2.h>

namespace tavolo::webview {

void serve_local_page(WebKitURISchemeRequest* request, gpointer);
void serve_message(WebKitURISchemeRequest* request, gpointer);

}  // namespace tavolo::webview
