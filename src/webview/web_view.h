// SPDX-License-Identifier: MIT
// Builds the web view of a window: its web context for WebDataDir, the engine settings, the
// page scripts, the `tavolo` and `ipc` schemes and the policies, then starts the first load.
// Plain C++ and GTK: callers above this layer never see an engine type. Main thread only.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "base/result.h"
#include "content/app_context.h"
#include "webview/page_script.h"
#include "webview/policy_hooks.h"
#include "webview/scheme_request.h"

namespace tavolo::webview {

struct WebViewOptions {
  std::string label;                     // the view's identity, e.g. "main"
  std::string start_address;             // loaded at the end of the build
  std::vector<PageScript> page_scripts;  // document start, top frame, after the message bridge
  SchemeHandler message_handler;         // the `ipc` scheme; unset answers 404
  PolicyHooks hooks;
};

// Packs the built view into the container (a vertical box gets it with expand and fill) and
// returns its widget, owned by the container. The view has been told to load the start address.
[[nodiscard]] Result<GtkWidget*> build_web_view(GtkContainer* container, const content::AppContext& context,
                                                WebViewOptions options);

// The label attached to a view built here; empty for any other widget.
std::string web_view_label(GtkWidget* view);

// Runs a script in the view's top frame; before the first load commits it is queued and run,
// in order, at the commit.
void evaluate_script(GtkWidget* view, std::string script);

}  // namespace tavolo::webview
