// SPDX-License-Identifier: MIT
#include "shell/bridge/call_decoding.h"

#include <glib.h>
#include <strings.h>

#include "content/glib_owners.h"
#include "shell/bridge/page_scripts.h"

namespace tavolo::shell::bridge {
namespace {

// Deeper values would only serve to exhaust the stack when they are written out again.
constexpr int kMaxArgumentDepth = 64;

std::optional<std::string> header(const webview::SchemeRequest& request, std::string_view name) {
  for (const auto& [header_name, value] : request.headers) {
    if (header_name.size() == name.size() && g_ascii_strncasecmp(header_name.c_str(), name.data(), name.size()) == 0)
      return value;
  }
  return std::nullopt;
}

}  // namespace

bool is_preflight(const webview::SchemeRequest& request) { return request.method == "OPTIONS"; }

namespace {

Result<nlohmann::json> parse_arguments(std::string_view text) {
  bool too_deep = false;
  const nlohmann::json::parser_callback_t limit = [&](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
    too_deep = too_deep || depth > kMaxArgumentDepth;
    return true;
  };
  auto value = nlohmann::json::parse(text, limit, false);
  if (too_deep) return fail("the arguments of a page call are nested too deeply");
  if (value.is_discarded()) return fail("a page call is JSON");
  return value;
}

}  // namespace

Result<PageCall> decode_page_call(const webview::SchemeRequest& request) {
  if (request.method != "POST") return fail("a page call is a POST request");
  std::string_view address = request.uri;
  if (!address.starts_with(kCallBase)) return fail("a page call goes to " + std::string(kCallBase));
  address.remove_prefix(kCallBase.size());
  address = address.substr(0, address.find_first_of("?#"));
  if (address.empty()) return fail("the page call names no command");

  const std::string escaped(address);
  // NULL for a bad escape or an escaped NUL.
  GMallocPtr<char> key(g_uri_unescape_string(escaped.c_str(), nullptr));
  if (!key || !g_utf8_validate(key.get(), -1, nullptr)) return fail("the command name of the page call is malformed");

  nlohmann::json args = nlohmann::json::object();
  if (!request.body.empty()) {
    auto parsed = parse_arguments(request.body);
    if (!parsed) return std::unexpected(parsed.error());
    if (!parsed->is_object()) return fail("the arguments of a page call are a JSON object");
    args = std::move(*parsed);
  }
  return PageCall{key.get(), std::move(args), header(request, kCallKeyHeader)};
}

Result<MessageCall> decode_message_call(std::string_view message) {
  auto parsed = parse_arguments(message);
  if (!parsed) return std::unexpected(parsed.error());
  const auto& m = *parsed;
  if (!m.is_object() || !m.contains("cmd") || !m["cmd"].is_string() || m["cmd"].get_ref<const std::string&>().empty())
    return fail("the page call names no command");
  if (!m.contains("callback") || !m["callback"].is_number_unsigned()) return fail("the page call has no callback");
  PageCall call{m["cmd"].get<std::string>(), nlohmann::json::object(), std::nullopt};
  if (m.contains("key") && m["key"].is_string()) call.invoke_key = m["key"].get<std::string>();
  if (m.contains("payload") && !m["payload"].is_null()) {
    if (!m["payload"].is_object()) return fail("the arguments of a page call are a JSON object");
    call.args = m["payload"];
  }
  return MessageCall{std::move(call), m["callback"].get<uint64_t>()};
}

bool invoke_key_matches(const std::optional<std::string>& given, const std::string& expected) {
  if (!given || given->size() != expected.size() || expected.empty()) return false;
  unsigned char difference = 0;
  for (size_t i = 0; i < expected.size(); ++i)
    difference |= static_cast<unsigned char>((*given)[i] ^ expected[i]);
  return difference == 0;
}

}  // namespace tavolo::shell::bridge
