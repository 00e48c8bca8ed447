// SPDX-License-Identifier: MIT
// A request to one of our custom URI schemes, in plain C++ so the handlers above this layer
// never see the engine's types. Handlers are called on the main thread and may answer later
// (after work on another thread), but the responder itself must be called on the main
// thread, exactly once.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "content/local_page_handler.h"
#include "webview/page_call_protocol.h"

namespace tavolo::webview {

// One request header by name (ASCII case-insensitive), as a view into the engine's own copy,
// valid as long as the SchemeRequest that gave it; none when absent. Headers are read one
// by one, only those a call needs and the call key first, so a page's oversized header costs
// nothing of ours before its call has shown the key, and is never copied whole.
using HeaderLookup = std::function<std::optional<std::string_view>(std::string_view name)>;

struct SchemeRequest {
  std::string uri;            // the full request address; empty for a script message
  std::string method;         // "GET", "POST", …; empty for a script message
  HeaderLookup header;        // empty for a script message
  std::string webview_label;  // the label of the view that asked
  std::string page_address;   // the top-level address of the document on screen (set at its commit)
  CallTransport transport = CallTransport::SchemeRequest;
  // A script message's call key, read from the message's own array of codes (at most
  // kMaxCallKeyBytes of them), and the rest of the call as text: converted from the engine's
  // value only when asked, so nothing of a message but its key is read before the key has
  // matched. Both empty for scheme requests, whose bodies are never read (the engine's body
  // accessor crashes on Blob and FormData bodies).
  std::string script_message_key = {};
  std::function<std::string()> read_script_message = nullptr;
};

// Headers given as a list, for requests made by hand (tests, fuzzing); the first of a name
// is the one found.
inline HeaderLookup fixed_headers(std::vector<std::pair<std::string, std::string>> list) {
  auto headers = std::make_shared<const std::vector<std::pair<std::string, std::string>>>(std::move(list));
  return [headers](std::string_view name) -> std::optional<std::string_view> {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (const auto& [header_name, value] : *headers) {
      if (std::ranges::equal(header_name, name, {}, lower, lower)) return std::string_view(value);
    }
    return std::nullopt;
  };
}

using SchemeResponder = std::function<void(content::PageResponse)>;
using SchemeHandler = std::function<void(SchemeRequest, SchemeResponder)>;

}  // namespace tavolo::webview
