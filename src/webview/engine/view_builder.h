// SPDX-License-Identifier: MIT
// Internal to the engine module: the engine's implementations of web_view.h, reached from the
// executable only through the module's table (engine_table.h). Main thread only.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "base/result.h"
#include "content/app_context.h"
#include "webview/web_view.h"

namespace tavolo::webview::engine {

[[nodiscard]] Result<GtkWidget*> build_web_view(GtkContainer* container, const content::AppContext& context,
                                                WebViewOptions options);
std::string web_view_label(GtkWidget* view);
void evaluate_script(GtkWidget* view, std::string script);

}  // namespace tavolo::webview::engine
