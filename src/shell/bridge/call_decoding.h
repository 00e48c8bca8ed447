// SPDX-License-Identifier: MIT
// Reads one page call, from an `ipc` scheme request or from a script message, in two steps:
// first the envelope (call key, command key, callback, the still encoded arguments), which
// costs nothing whatever the page sent, and only for a call that passed the key check and the
// gate the arguments themselves, limited in size and depth. Pure (no GTK, no WebKit), safe
// on any input; fuzzed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "webview/scheme_request.h"

namespace tavolo::shell::bridge {

// The arguments of one call as they travel: percent-encoded JSON text. Larger calls are
// refused before anything of them is decoded; 1 MiB keeps the decoding of the largest call
// accepted to a few tens of milliseconds of the main thread.
inline constexpr size_t kMaxEncodedArguments = size_t{1024} * 1024;
// The channel-data command (webview::kChannelDataKey) takes a channel id alone; anything
// larger is refused unread.
inline constexpr size_t kMaxChannelArguments = 1024;
// Deeper values would only serve to exhaust the stack when they are written out again.
inline constexpr int kMaxArgumentDepth = 64;

// What is read of a call that carried the right call key, before its arguments are.
struct CallEnvelope {
  std::string key;             // "plugin:window|title"
  std::string_view arguments;  // percent-encoded JSON object, not copied: a view into the request
                               // (or message) it came from; empty for {}
};

// A call posted as a script message instead of a request (pages whose content policy keeps
// them from fetching `ipc:` addresses); the answer goes back by a script call, which settles
// the call only in the document that made it.
struct MessageEnvelope {
  CallEnvelope call;
  std::string document;  // the calling document's own id: 1 to 64 of [0-9a-z]
  uint64_t callback;     // the page's number for the pending promise
};

// The call key an `ipc` request carries in its method, if any; no header is read.
std::optional<std::string> request_invoke_key(const webview::SchemeRequest& request);

// A request to kCallBase + percent-encoded command key, the call key in its method, the
// arguments in the kCallArgumentsHeader header (webview/page_call_protocol.h). The request's
// own body is never looked at.
[[nodiscard]] Result<CallEnvelope> decode_request_envelope(const webview::SchemeRequest& request);

// A script message's call key, which the engine read from its array of codes; none when the
// message had no key of that shape.
std::optional<std::string_view> message_invoke_key(const webview::SchemeRequest& request);
// The rest of a script message, read once its key has matched: document id "\n" callback "\n"
// percent-encoded command key "\n" percent-encoded arguments.
[[nodiscard]] Result<MessageEnvelope> decode_message_envelope(std::string_view message);

// The size limit of the call's arguments, checked before anything of them is read: tiny for
// the channel-data command, kMaxEncodedArguments for every other.
[[nodiscard]] Result<void> check_argument_size(const CallEnvelope& call);

// Size limit, percent-decoding, UTF-8, a depth-limited parse that stops at the first level
// too deep, and a JSON object at the top. Empty text is {}.
[[nodiscard]] Result<nlohmann::json> decode_arguments(std::string_view encoded);

// A CORS preflight: answered with the allowed methods and headers, never dispatched.
bool is_preflight(const webview::SchemeRequest& request);

// Constant-time comparison, so the answer's timing tells nothing about the key.
bool invoke_key_matches(std::optional<std::string_view> given, std::string_view expected);

}  // namespace tavolo::shell::bridge
