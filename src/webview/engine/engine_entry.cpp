// SPDX-License-Identifier: MIT
// The engine module's only exported symbol: the table the executable's front calls through.
// Everything else in the module is kept local by its version script.
#include "webview/engine/view_builder.h"
#include "webview/engine_table.h"

namespace {

constexpr tavolo::webview::EngineTable kTable{
    tavolo::webview::kEngineTableVersion,      sizeof(tavolo::webview::EngineTable),
    &tavolo::webview::engine::build_web_view,  &tavolo::webview::engine::web_view_label,
    &tavolo::webview::engine::evaluate_script,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const tavolo::webview::EngineTable*
tavolo_webview_engine() {
  return &kTable;
}
