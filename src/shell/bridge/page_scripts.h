// SPDX-License-Identifier: MIT
// The scripts the shell puts into every page (top frame, document start) and the scripts
// that answer a call and hand one event to a page, rendered from page_scripts/*.js (one file
// each, webview/script_template.h); values are embedded as JSON.
//
// Page side: `window.casco` is frozen, with invoke(key, args) → promise of the result
// (rejected with the refusal text) and listen(event, handler[, {target}]) → promise of a
// function that stops listening. The call key lives only inside a closure, so neither the
// page's own code nor any frame can read it. Only our own pages get the InvokeKey; every
// other page gets a key of its own, with which nothing can ever be granted, so that its
// calls still reach the gate and get the gate's answers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "webview/page_call_protocol.h"
#include "webview/page_script.h"

namespace tavolo::shell::bridge {

struct BridgeKeys {
  std::string local_pages;  // the InvokeKey
  std::string other_pages;  // the key of every page that is not ours
};

// The shell's scripts (they follow the shell's message bridge and marker), in order: the
// bridge carrying the call key, which posts each call over the `ipc` scheme (one copy with
// each key, each given only to its pages); the identity of window and view; the core page
// functions.
std::vector<webview::PageScript> shell_scripts(std::string_view os_name, const BridgeKeys& keys,
                                               std::string_view window_label, std::string_view webview_label);

// Settles the pending call `callback` of the page `document` with the answer or the refusal
// text. Run in whatever document the view shows when it arrives; any other document than
// the one that made the call ignores it.
std::string call_answer_script(std::string_view document, uint64_t callback, bool ok,
                               const nlohmann::json& value);

// Hands {event, id, handler, payload} to the page's listener; harmless in a page without
// the page functions.
std::string event_delivery_script(const nlohmann::json& message);

}  // namespace tavolo::shell::bridge
