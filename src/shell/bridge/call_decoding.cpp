// SPDX-License-Identifier: MIT
#include "shell/bridge/call_decoding.h"

#include <glib.h>

#include <charconv>

#include "base/glib_owners.h"
#include "webview/page_call_protocol.h"

namespace tavolo::shell::bridge {
namespace {

using Json = nlohmann::json;

// A request may carry no header reader at all; it is then treated like one that lacks the header,
// so its arguments come out empty and decode_arguments reads them as {}.
std::optional<std::string_view> header(const webview::SchemeRequest& request, std::string_view name) {
  return request.header ? request.header(name) : std::nullopt;
}

// NULL for a bad escape or an escaped NUL; the result must also be UTF-8.
std::optional<std::string> unescape(std::string_view escaped) {
  // GLib wants NUL-terminated text, which a view into a longer request or message does not give.
  const std::string text(escaped);
  GMallocPtr<char> plain(g_uri_unescape_string(text.c_str(), nullptr));
  if (!plain || !g_utf8_validate(plain.get(), -1, nullptr)) return std::nullopt;
  return std::string(plain.get());
}

// Works on the still escaped key: "plugin%3Awindow%7Ctitle" becomes "plugin:window|title".
// Everything after this step compares the decoded form.
Result<std::string> command_key(std::string_view escaped) {
  if (escaped.empty()) return fail("the page call names no command");
  auto key = unescape(escaped);
  if (!key || key->empty()) return fail("the command name of the page call is malformed");
  return std::move(*key);
}

// Builds the value like nlohmann's own DOM parser, but stops the whole parse at the first
// value nested too deeply, so a deep text costs as little as a shallow one.
class DepthLimitedBuilder {
 public:
  // The false keeps the DOM builder from throwing on a parse error; it returns false instead,
  // which sax_parse passes on.
  explicit DepthLimitedBuilder(Json& out) : dom_(out, false) {}
  bool too_deep() const { return too_deep_; }

  bool null() { return dom_.null(); }
  bool boolean(bool value) { return dom_.boolean(value); }
  bool number_integer(Json::number_integer_t value) { return dom_.number_integer(value); }
  bool number_unsigned(Json::number_unsigned_t value) { return dom_.number_unsigned(value); }
  bool number_float(Json::number_float_t value, const Json::string_t& text) {
    return dom_.number_float(value, text);
  }
  bool string(Json::string_t& value) { return dom_.string(value); }
  bool binary(Json::binary_t& value) { return dom_.binary(value); }
  // enter() comes first, so a refused container is never built, and the false it returns makes the
  // parser stop there. Objects and arrays share one counter: [{"a":[ is depth 3.
  bool start_object(std::size_t size) { return enter() && dom_.start_object(size); }
  bool key(Json::string_t& value) { return dom_.key(value); }
  // Gives back the level that start_object took, so that siblings do not add up: [[],[]] never
  // gets deeper than 2.
  bool end_object() { return --depth_, dom_.end_object(); }
  bool start_array(std::size_t size) { return enter() && dom_.start_array(size); }
  bool end_array() { return --depth_, dom_.end_array(); }
  bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& error) {
    return dom_.parse_error(position, token, error);
  }

 private:
  bool enter() {
    // The 64th open container still passes and the 65th is refused. The flag stays set afterwards
    // because the refusal ends the parse before enter() can run again.
    too_deep_ = ++depth_ > kMaxArgumentDepth;
    return !too_deep_;
  }

  nlohmann::detail::json_sax_dom_parser<Json> dom_;
  int depth_ = 0;
  bool too_deep_ = false;
};

}  // namespace

bool is_preflight(const webview::SchemeRequest& request) { return request.method == "OPTIONS"; }

std::optional<std::string> request_invoke_key(const webview::SchemeRequest& request) {
  return webview::key_of_call_method(request.method);
}

Result<CallEnvelope> decode_request_envelope(const webview::SchemeRequest& request) {
  // Only the shape of the method is tested here; comparing the key it carries is left to
  // request_invoke_key and invoke_key_matches.
  if (!request.method.starts_with(webview::kCallMethodPrefix))
    return fail("a page call's method carries the call key");
  std::string_view address = request.uri;
  if (!address.starts_with(webview::kCallBase))
    return fail("a page call goes to " + std::string(webview::kCallBase));
  address.remove_prefix(webview::kCallBase.size());
  // Cut before unescaping, so an escaped "%3F" or "%23" stays part of the key while a literal
  // query or fragment is dropped. With neither present, the whole rest is kept.
  address = address.substr(0, address.find_first_of("?#"));
  auto key = TAVOLO_TRY(command_key(address));
  return CallEnvelope{std::move(key), header(request, webview::kCallArgumentsHeader).value_or("")};
}

std::optional<std::string_view> message_invoke_key(const webview::SchemeRequest& request) {
  // An empty key is reported as none, which invoke_key_matches refuses without comparing.
  if (request.script_message_key.empty()) return std::nullopt;
  return request.script_message_key;
}

Result<MessageEnvelope> decode_message_envelope(std::string_view message) {
  using webview::MessageLine;
  // The loop, the error text and the order of fields below are written for four lines; another
  // count must stop the build.
  static_assert(webview::kMessageLineCount == 4);
  std::string_view lines[webview::kMessageLineCount];
  // Takes three lines and leaves the remainder as the fourth:
  // "ab12\n7\nplugin%3Awindow%7Ctitle\n%7B%7D" gives document ab12, callback 7, the command and
  // the arguments {}.
  for (size_t i = 0; i + 1 < webview::kMessageLineCount; ++i) {
    const size_t end = message.find(webview::kMessageLineSeparator);
    if (end == std::string_view::npos) return fail("a page call message has four lines");
    lines[i] = message.substr(0, end);
    message.remove_prefix(end + 1);
  }
  lines[webview::kMessageLineCount - 1] = message;  // the arguments, whatever they hold
  const auto line = [&](MessageLine which) { return lines[static_cast<size_t>(which)]; };
  const std::string_view document = line(MessageLine::Document);
  if (!webview::is_document_id(document)) return fail("the page call names no document");
  const std::string_view number = line(MessageLine::Callback);
  uint64_t callback = 0;
  // from_chars skips no blanks and takes no sign for an unsigned type. It stops quietly at the x
  // of "12x", hence the test that the end was reached; a number beyond 64 bits comes back as an
  // error.
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), callback);
  if (number.empty() || error != std::errc() || end != number.data() + number.size())
    return fail("the page call has no callback");
  auto key = TAVOLO_TRY(command_key(line(MessageLine::Command)));
  // The document id is copied, but the arguments still point into the message, which has to
  // outlive the envelope.
  return MessageEnvelope{CallEnvelope{std::move(key), line(MessageLine::Arguments)}, std::string(document),
                         callback};
}

Result<void> check_argument_size(const CallEnvelope& call) {
  // The key is already decoded, so an escaped spelling of the channel command gets the small limit
  // too.
  if (call.key == webview::kChannelDataKey) {
    if (call.arguments.size() > kMaxChannelArguments)
      return fail("the arguments of a channel fetch are larger than 1 KiB");
  } else if (call.arguments.size() > kMaxEncodedArguments) {
    return fail("the arguments of a page call are larger than 1 MiB");
  }
  return {};
}

Result<Json> decode_arguments(std::string_view encoded) {
  // Tested again so that the limit holds for callers that skipped check_argument_size. Unescaping
  // never lengthens text, so this bounds the decoded JSON as well.
  if (encoded.size() > kMaxEncodedArguments)
    return fail("the arguments of a page call are larger than 1 MiB");
  if (encoded.empty()) return Json::object();
  const auto text = unescape(encoded);
  if (!text) return fail("the arguments of a page call are malformed");
  Json value;
  DepthLimitedBuilder builder(value);
  const bool parsed = Json::sax_parse(*text, &builder, Json::input_format_t::json, false);
  // Asked before the parse result, since stopping at the depth limit also makes sax_parse return
  // false and would be reported as bad JSON.
  if (builder.too_deep()) return fail("the arguments of a page call are nested too deeply");
  if (!parsed || value.is_discarded()) return fail("the arguments of a page call are JSON");
  // Valid JSON such as [1] or 7 ends here.
  if (!value.is_object()) return fail("the arguments of a page call are a JSON object");
  return value;
}

bool invoke_key_matches(std::optional<std::string_view> given, std::string_view expected) {
  // An empty expected key matches nothing, not even an empty given one.
  if (!given || given->size() != expected.size() || expected.empty()) return false;
  // Collects the differing bits of all positions without leaving the loop early: 'a' against 'b'
  // adds 0x03, and no later byte can clear it.
  unsigned char difference = 0;
  for (size_t i = 0; i < expected.size(); ++i)
    difference |= static_cast<unsigned char>((*given)[i] ^ expected[i]);
  return difference == 0;
}

}  // namespace tavolo::shell::bridge
