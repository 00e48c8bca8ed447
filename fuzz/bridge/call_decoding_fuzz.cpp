// SPDX-License-Identifier: MIT
// Fuzzes the reading of page calls: an `ipc` request (address, header, body) and a posted
// message. Neither may crash, hang or leak, whatever the bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "shell/bridge/call_decoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  // The first line is the address after "ipc://localhost/", the second the call key, the rest the body.
  const size_t first = input.find('\n');
  const size_t second = first == std::string::npos ? std::string::npos : input.find('\n', first + 1);
  tavolo::webview::SchemeRequest request;
  request.method = "POST";
  request.uri = "ipc://localhost/" + input.substr(0, first);
  if (first != std::string::npos) request.headers.emplace_back("Casco-Invoke-Key", input.substr(first + 1, second - first - 1));
  if (second != std::string::npos) request.body = input.substr(second + 1);
  if (auto call = tavolo::shell::bridge::decode_page_call(request)) (void)call->args.dump();
  if (auto message = tavolo::shell::bridge::decode_message_call(input)) (void)message->call.args.dump();
  return 0;
}
