// SPDX-License-Identifier: MIT
// Internal to the engine module: the download policy. The web context registry connects it
// once per context.
#pragma once

#include <webkit2/webkit2.h>

namespace tavolo::webview {

// Once per web context: "download-started" and each download's destination and failure.
// The hooks asked are those in the record of the view the download came from.
void connect_download_policy(WebKitWebContext* context);

}  // namespace tavolo::webview
