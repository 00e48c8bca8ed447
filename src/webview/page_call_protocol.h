// SPDX-License-Identifier: MIT
// The names on which a page and the shell agree for one page call, shared by the engine
// (which registers the scheme and the script message handler) and the shell's bridge (which
// writes the page side and reads the calls). A call travels one of two ways:
//   - a POST to kCallBase + percent-encoded command key, the call key in kCallKeyHeader and
//     the percent-encoded JSON arguments in kCallArgumentsHeader; there is no body, because
//     request bodies are never read (the engine's body accessor crashes on Blob and FormData);
//   - for pages whose content policy forbids fetching `ipc:` addresses, a script message to
//     kMessageHandlerName: "key\ncallback\ncommand\narguments".
#pragma once

#include <string_view>

namespace tavolo::webview {

inline constexpr std::string_view kCallScheme = "ipc";
inline constexpr std::string_view kCallBase = "ipc://localhost/";
inline constexpr std::string_view kMessageHandlerName = "ipc";
inline constexpr std::string_view kCallKeyHeader = "Casco-Invoke-Key";
inline constexpr std::string_view kCallArgumentsHeader = "Casco-Invoke-Arguments";

static_assert(kCallBase.starts_with(kCallScheme) && kCallBase.substr(kCallScheme.size()).starts_with("://"));

// How a call reached the shell.
enum class CallTransport {
  SchemeRequest,  // a request to the `ipc` scheme: method, address and headers
  ScriptMessage,  // a script message: its text is the whole call
};

}  // namespace tavolo::webview
