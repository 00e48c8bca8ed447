// SPDX-License-Identifier: MIT
// Fuzzes the reading of page calls: the envelope of an `ipc` request (address, call key and
// arguments headers, and a body of any kind, which must never be looked at), the envelope of
// a posted message, and the arguments with their size and depth limits. Nothing may crash,
// hang or leak, whatever the bytes; decoded arguments are always an object, never deeper
// than the limit, and arguments over the size limit are always refused.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "shell/bridge/call_decoding.h"

namespace {

using namespace tavolo::shell::bridge;
using Json = nlohmann::json;

void require(bool condition) {
  if (!condition) std::abort();
}

int depth(const Json& value) {
  int deepest = 0;
  if (value.is_structured()) {
    for (const auto& item : value) deepest = std::max(deepest, depth(item));
    return deepest + 1;
  }
  return 0;
}

void check_arguments(std::string_view encoded) {
  const auto args = decode_arguments(encoded);
  if (encoded.size() > kMaxEncodedArguments) require(!args);
  if (!args) return;
  require(args->is_object());
  require(depth(*args) <= kMaxArgumentDepth);
  (void)args->dump();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks a padding that carries the rest over the size limit now and then.
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t padding = data[0] == 0xFF ? kMaxEncodedArguments : 0;

  // Lines: address after "ipc://localhost/", call key (or method), arguments header, body.
  const size_t first = input.find('\n');
  const size_t second = first == std::string::npos ? std::string::npos : input.find('\n', first + 1);
  const size_t third = second == std::string::npos ? std::string::npos : input.find('\n', second + 1);
  tavolo::webview::SchemeRequest request;
  request.uri = "ipc://localhost/" + input.substr(0, first);
  // The method: the call key's line as hex behind the call prefix, or as it stands.
  const std::string key_line = first == std::string::npos ? "" : input.substr(first + 1, second - first - 1);
  request.method = (data[0] & 1) ? tavolo::webview::call_method_of_key(key_line) : key_line;
  if (data[0] & 1) {
    const bool carried = !key_line.empty() && key_line.size() <= tavolo::webview::kMaxCallKeyBytes;
    require(request_invoke_key(request) == (carried ? std::optional<std::string>(key_line) : std::nullopt));
  }
  std::vector<std::pair<std::string, std::string>> headers;
  if (second != std::string::npos)
    headers.emplace_back("Casco-Invoke-Arguments",
                         std::string(padding, ' ') + input.substr(second + 1, third - second - 1));
  request.header = tavolo::webview::fixed_headers(std::move(headers));
  // Whatever the body or a stray message text holds, the envelope is the same as without it.
  auto without_body = request;
  std::string stray = third == std::string::npos ? "" : input.substr(third + 1);
  request.script_message_key = stray.substr(0, stray.find('\n'));
  request.read_script_message = [&stray] { return stray; };
  (void)is_preflight(request);
  (void)invoke_key_matches(request_invoke_key(request), "0123456789abcdefghij");
  const auto call = decode_request_envelope(request);
  const auto bare = decode_request_envelope(without_body);
  require(call.has_value() == bare.has_value());
  if (call) {
    require(call->key == bare->key && call->arguments == bare->arguments);
    check_arguments(call->arguments);
  }

  if (const auto message = decode_message_envelope(input)) {
    require(!message->document.empty() && message->document.size() <= 64);
    check_arguments(message->call.arguments);
  }
  check_arguments(std::string(padding, ' ') + input);
  return 0;
}
