// SPDX-License-Identifier: MIT
// A module that exports the engine entry point with a table of another version, as an
// engine left over from an older installation would.
#include "webview/engine_table.h"

namespace {
const tavolo::webview::EngineTable kOldTable{tavolo::webview::kEngineTableVersion + 1,
                                             sizeof(tavolo::webview::EngineTable), nullptr, nullptr, nullptr};
}

extern "C" __attribute__((visibility("default"))) const tavolo::webview::EngineTable*
tavolo_webview_engine() {
  return &kOldTable;
}
