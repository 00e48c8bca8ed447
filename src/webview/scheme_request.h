// SPDX-License-Identifier: MIT
// A request to one of our custom URI schemes, in plain C++ so the handlers above this layer
// never see the engine's types. Handlers are called on the main thread and may answer later
// (after work on another thread), but the responder itself must be called on the main
// thread, exactly once.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "content/local_page_handler.h"
#include "webview/page_call_protocol.h"

namespace tavolo::webview {

struct SchemeRequest {
  std::string uri;     // the full request address; empty for a script message
  std::string method;  // "GET", "POST", …; empty for a script message
  std::vector<std::pair<std::string, std::string>> headers;
  // A script message's text. Always empty for scheme requests: their bodies are never read
  // (the engine's body accessor crashes on Blob and FormData bodies).
  std::string body;
  std::string webview_label;  // the label of the view that asked
  std::string page_address;   // the top-level address of the document on screen (set at its commit)
  CallTransport transport = CallTransport::SchemeRequest;
};

using SchemeResponder = std::function<void(content::PageResponse)>;
using SchemeHandler = std::function<void(SchemeRequest, SchemeResponder)>;

}  // namespace tavolo::webview
