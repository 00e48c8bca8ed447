// SPDX-License-Identifier: MIT
// The script (page_scripts/message_bridge.js) that gives pages one frozen object, named like
// the script message handler, whose single function posts to that handler. Pure text.
#pragma once

#include <string>

namespace tavolo::webview {

std::string message_bridge_script();

}  // namespace tavolo::webview
