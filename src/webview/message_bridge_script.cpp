// SPDX-License-Identifier: MIT
#include "webview/message_bridge_script.h"

#include "webview/page_script_sources.h"
#include "webview/script_template.h"

namespace tavolo::webview {

// The template has no slots, so rendering takes no values and gives the same text on each call.
std::string message_bridge_script() {
  static constexpr ScriptTemplate<0> kScript(page_script_sources::kMessageBridge, {});
  return kScript.render({});
}

}  // namespace tavolo::webview
