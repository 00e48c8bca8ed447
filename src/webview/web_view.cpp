// SPDX-License-Identifier: MIT
// The executable's side of the view builder: forwards to the engine module, which is loaded
// by the first build. Until then no view of ours exists, so the label and script calls need
// no engine and never load it.
#include "webview/web_view.h"

#include "webview/engine_module.h"

namespace tavolo::webview {

Result<GtkWidget*> build_web_view(GtkContainer* container, const content::AppContext& context,
                                  WebViewOptions options) {
  auto table = TAVOLO_TRY(engine());
  return table->build_web_view(container, context, std::move(options));
}

std::string web_view_label(GtkWidget* view) {
  const EngineTable* table = loaded_engine();
  return table ? table->web_view_label(view) : std::string();
}

void evaluate_script(GtkWidget* view, std::string script) {
  if (const EngineTable* table = loaded_engine()) table->evaluate_script(view, std::move(script));
}

}  // namespace tavolo::webview
