// SPDX-License-Identifier: MIT
// The contract between the thin web-view front (linked into the executable) and the engine
// module (libtavolo-webview.so, the only binary that links WebKit). The module exports one
// C entry point that returns this table; the front checks its version and size before use.
// Both sides are built together from this header, so the table may carry C++ types.
// Plain C++ and GTK: no engine type.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <string>

#include "base/result.h"
#include "content/app_context.h"
#include "webview/web_view.h"

namespace tavolo::webview {

// Raise on any change of the table's entries or of the types they pass.
inline constexpr std::uint32_t kEngineTableVersion = 2;
inline constexpr char kEngineEntryPoint[] = "tavolo_webview_engine";
inline constexpr char kEngineModuleFile[] = "libtavolo-webview.so";

struct EngineTable {
  std::uint32_t version;  // kEngineTableVersion of the module's build
  std::uint32_t size;     // sizeof(EngineTable) in the module's build
  Result<GtkWidget*> (*build_web_view)(GtkContainer* container, const content::AppContext& context,
                                       WebViewOptions options);
  std::string (*web_view_label)(GtkWidget* view);
  void (*evaluate_script)(GtkWidget* view, std::string script);
};

using EngineEntryPoint = const EngineTable* (*)();

}  // namespace tavolo::webview
