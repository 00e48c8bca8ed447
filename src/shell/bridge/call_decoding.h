// SPDX-License-Identifier: MIT
// Reads one page call off an `ipc` scheme request: the command key from the address, the
// call key from its header, the arguments from the JSON body. Pure (no GTK, no WebKit),
// safe on any input; fuzzed.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <string>

#include <nlohmann/json.hpp>

#include "content/result.h"
#include "webview/scheme_request.h"

namespace tavolo::shell::bridge {

struct PageCall {
  std::string key;                        // "plugin:window|title"
  nlohmann::json args;                    // always an object
  std::optional<std::string> invoke_key;  // absent when the header is missing
};

// A call posted as a script message instead of a request (pages whose content policy keeps
// them from fetching `ipc:` addresses): the shell's view hands it over as a request with
// this method and the message text as body; the answer goes back by a script call.
inline constexpr std::string_view kMessageMethod = "MESSAGE";

struct MessageCall {
  PageCall call;
  uint64_t callback;  // the page's number for the pending promise
};

// {"cmd": key, "callback": n, "key": call key, "payload": {…}}
[[nodiscard]] Result<MessageCall> decode_message_call(std::string_view message);

// A CORS preflight: answered with the allowed methods and headers, never dispatched.
bool is_preflight(const webview::SchemeRequest& request);

[[nodiscard]] Result<PageCall> decode_page_call(const webview::SchemeRequest& request);

// Constant-time comparison, so the answer's timing tells nothing about the key.
bool invoke_key_matches(const std::optional<std::string>& given, const std::string& expected);

}  // namespace tavolo::shell::bridge
