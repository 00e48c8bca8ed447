// SPDX-License-Identifier: MIT
// Reading page calls off `ipc` requests and script messages, and the call-key comparison.
#include <gtest/gtest.h>

#include <chrono>

#include "shell/bridge/call_decoding.h"

using namespace tavolo::shell::bridge;
using tavolo::webview::SchemeRequest;

namespace {

// A call as the page bridge sends it: its method carries the call key.
SchemeRequest post(std::string uri, std::string arguments = "", std::string_view invoke_key = "k") {
  // Empty arguments add no header at all, so those cases also cover a request that lacks it.
  std::vector<std::pair<std::string, std::string>> headers;
  if (!arguments.empty()) headers.emplace_back("Casco-Invoke-Arguments", std::move(arguments));
  return SchemeRequest{std::move(uri), tavolo::webview::call_method_of_key(invoke_key),
                       tavolo::webview::fixed_headers(std::move(headers)), "main", "tavolo://localhost/"};
}

TEST(CallDecoding, ReadsTheEnvelopeOfRequests) {
  struct Case {
    SchemeRequest request;
    const char* key;
    const char* arguments;
  };
  // The key is percent-decoded and cut before the query and fragment, so "foo?x=1#y" gives "foo",
  // while the arguments come back still encoded. That is why "%7B%7D" is expected unchanged.
  const Case cases[] = {
      {post("ipc://localhost/plugin%3Awindow%7Ctitle", "%7B%7D"), "plugin:window|title", "%7B%7D"},
      {post("ipc://localhost/plugin:app|version"), "plugin:app|version", ""},
      {post("ipc://localhost/foo?x=1#y", "anything: not read yet"), "foo", "anything: not read yet"},
      {post("ipc://localhost/caf%C3%A9"), "caf\xC3\xA9", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request.uri);
    const auto call = decode_request_envelope(c.request);
    ASSERT_TRUE(call) << call.error().message;
    EXPECT_EQ(call->key, c.key);
    EXPECT_EQ(call->arguments, c.arguments);
  }
}

// The key travels in the method as hex; a method that is not exactly that carries none, and
// no header is ever asked for it.
TEST(CallDecoding, FindsTheCallKeyInTheMethodAlone) {
  const std::string key = "Ab.-:+=^!/*?&<>()[]{";  // the Z85 alphabet's non-token characters
  // Each byte becomes two lowercase hex digits, with leading zeros kept: 0x01 gives "01" and 0xff
  // gives "ff".
  EXPECT_EQ(tavolo::webview::call_method_of_key("k\x01\xff"), "CASCO-6b01ff");
  struct Case {
    std::string method;
    std::optional<std::string> key;
  };
  // The prefix and the digits are case-sensitive, and the digits must form between 1 and 64 whole
  // bytes. 128 times 'a' decodes to 64 bytes of 0xaa; 130 digits would make 65 and are refused.
  const Case cases[] = {
      {tavolo::webview::call_method_of_key(key), key},
      {"CASCO-6b", "k"},
      {"POST", std::nullopt},
      {"OPTIONS", std::nullopt},
      {"casco-6b", std::nullopt},
      {"CASCO-", std::nullopt},
      {"CASCO-6", std::nullopt},
      {"CASCO-6B", std::nullopt},
      {"CASCO-6g", std::nullopt},
      {"CASCO-" + std::string(size_t{2} * 64, 'a'), std::string(64, '\xaa')},
      {"CASCO-" + std::string(size_t{2} * 65, 'a'), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    SchemeRequest request = post("ipc://localhost/foo");
    request.method = c.method;
    bool header_read = false;
    // The stub would hand out a plausible key, so a fallback to headers would show up twice: as a
    // wrong key for "POST" and as header_read being set.
    request.header = [&header_read](std::string_view) -> std::optional<std::string_view> {
      header_read = true;
      return "k";
    };
    EXPECT_EQ(request_invoke_key(request), c.key);
    EXPECT_FALSE(header_read);
  }
  // The round trip uses a key full of characters that a method could not carry unencoded.
  EXPECT_TRUE(invoke_key_matches(request_invoke_key(post("ipc://localhost/foo", "", key)), key));
}

TEST(CallDecoding, RefusesMalformedRequests) {
  // The address is one that is accepted elsewhere, so only the method can cause this refusal.
  SchemeRequest keyless = post("ipc://localhost/foo");
  keyless.method = "POST";
  // After the keyless request come an empty key, with and without a query, a wrong host, a wrong
  // scheme, a broken escape, an encoded NUL and a byte that is not UTF-8. The last three fail on
  // the decoded key, not on the shape of the address.
  const SchemeRequest cases[] = {
      keyless,
      post("ipc://localhost/"),
      post("ipc://localhost/?key=foo"),
      post("ipc://otherhost/foo"),
      post("tavolo://localhost/foo"),
      post("ipc://localhost/bad%zzescape"),
      post("ipc://localhost/nul%00byte"),
      post("ipc://localhost/not-utf8%FF"),
  };
  for (const auto& request : cases) {
    SCOPED_TRACE(request.method + " " + request.uri);
    EXPECT_FALSE(decode_request_envelope(request));
  }
}

TEST(CallDecoding, Arguments) {
  // No arguments at all read as an empty object, so a command gets an object either way. Text that
  // was only partly escaped, or not at all, is accepted as well.
  const std::pair<std::string, const char*> good[] = {
      {"", "{}"},
      {"%7B%7D", "{}"},
      {"%7B%22a%22%3A%5B1%2C%22b%22%5D%7D", R"({"a":[1,"b"]})"},
      {R"({"raw":"also%20fine"})", R"({"raw":"also fine"})"},
      {"%7B%22e%22%3A%22%C3%A9%22%7D", R"({"e":"é"})"},
  };
  for (const auto& [encoded, value] : good) {
    SCOPED_TRACE(encoded);
    const auto args = decode_arguments(encoded);
    ASSERT_TRUE(args) << args.error().message;
    // Parsed values are compared, so spacing and key order in the text do not matter.
    EXPECT_EQ(*args, nlohmann::json::parse(value));
  }
  // The object is one level and the 63 arrays bring it to 64, the deepest accepted. The refused
  // case below has 64 arrays inside the object, which makes 65.
  const std::string nested_64 = "{\"a\":" + std::string(63, '[') + std::string(63, ']') + "}";
  EXPECT_TRUE(decode_arguments(nested_64));
  // The wrapping {"a":" and "} take 6 and 2 characters, hence the 8 subtracted to land exactly on
  // the limit.
  const std::string at_limit = "{\"a\":\"" + std::string(kMaxEncodedArguments - 8, 'x') + "\"}";
  ASSERT_EQ(at_limit.size(), kMaxEncodedArguments);
  EXPECT_TRUE(decode_arguments(at_limit));

  // A trailing space leaves the JSON valid, so at_limit plus one space fails on size alone. The 32
  // MiB of brackets must report the size and not the depth, which shows that the size is checked
  // first.
  const std::pair<std::string, const char*> bad[] = {
      {"not json", "JSON"},
      {"%5B1%2C2%5D", "a JSON object"},
      {"%22text%22", "a JSON object"},
      {"%7B%22a%22%3A%22%FF%22%7D", "malformed"},
      {"%7B%7D%00", "malformed"},
      {"%zz", "malformed"},
      {"{\"a\":" + std::string(64, '[') + std::string(64, ']') + "}", "nested too deeply"},
      {at_limit + " ", "larger than 1 MiB"},
      {std::string(32 << 20, '['), "larger than 1 MiB"},
  };
  for (const auto& [encoded, reason] : bad) {
    // Only the start is traced, since some of these inputs are megabytes long.
    SCOPED_TRACE(encoded.substr(0, 40));
    const auto args = decode_arguments(encoded);
    ASSERT_FALSE(args);
    EXPECT_NE(args.error().message.find(reason), std::string::npos) << args.error().message;
  }
}

// A text nested as deep as the size limit allows is refused at the first level too deep,
// not after reading it all: it costs no more than a flat call of the same size.
TEST(CallDecoding, DepthRefusalCostsNoMoreThanAFlatCall) {
  const std::string deepest(kMaxEncodedArguments, '[');
  const std::string flat = "{\"a\":\"" + std::string(kMaxEncodedArguments - 8, 'x') + "\"}";
  // Repeating the call 20 times evens out short disturbances, and checking the outcome each time
  // makes sure the intended path is the one being timed.
  const auto time = [](const std::string& text, bool accepted) {
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i) EXPECT_EQ(decode_arguments(text).has_value(), accepted);
    return std::chrono::steady_clock::now() - started;
  };
  const auto flat_time = time(flat, true);
  // The bound is relative to the flat call on the same machine, so no absolute time is assumed;
  // the factor of 2 leaves room for noise.
  EXPECT_LE(time(deepest, false), flat_time * 2);
}

TEST(CallDecoding, MessageCalls) {
  // Four fields are separated by newlines: document, callback number, key and arguments. The key
  // is decoded, and the arguments stay encoded as they do for requests.
  const std::string_view text = "1z9a\n3\nplugin%3Aapp%7Cname\n%7B%22a%22%3A1%7D";
  const auto good = decode_message_envelope(text);
  ASSERT_TRUE(good) << good.error().message;
  EXPECT_EQ(good->call.key, "plugin:app|name");
  EXPECT_EQ(good->document, "1z9a");
  EXPECT_EQ(good->callback, 3u);
  EXPECT_EQ(good->call.arguments, "%7B%22a%22%3A1%7D");
  // The last field may be empty, but the newline before it is required: "d\n1\nfoo" is refused
  // below.
  const auto empty_arguments = decode_message_envelope("d\n1\nfoo\n");
  ASSERT_TRUE(empty_arguments);
  EXPECT_EQ(empty_arguments->call.arguments, "");
  // 64 characters is the longest document accepted; the last bad message has 65.
  const std::string longest_document(64, 'z');
  EXPECT_TRUE(decode_message_envelope(longest_document + "\n1\nfoo\n"));
  // A message without its document (as pages sent them before) is refused: its answer
  // could not be tied to the page that asked.
  const std::string bad_messages[] = {"",
                                      "d",
                                      "d\n1\nfoo",
                                      "1\nfoo\n",
                                      "d\n\nfoo\n",
                                      "d\n-1\nfoo\n",
                                      "d\n1x\nfoo\n",
                                      "d\n1\n\n",
                                      "d\n99999999999999999999999\nfoo\n",
                                      "d\n1\nbad%zz\n",
                                      "\n1\nfoo\n",
                                      "D0c\n1\nfoo\n",
                                      "d');x('\n1\nfoo\n",
                                      longest_document + "z\n1\nfoo\n"};
  // The callback must be a plain number that fits its type, so a sign, a trailing letter, an empty
  // field and a 23-digit value all fail. The document must not be empty, and an uppercase letter
  // or quotes and brackets in it are refused.
  for (const auto& bad : bad_messages) {
    EXPECT_FALSE(decode_message_envelope(bad)) << bad;
  }
}

// Sizes are checked before anything is read; the channel-data command, which the gate lets
// through for every page, takes a channel id and nothing larger.
TEST(CallDecoding, ArgumentSizeLimitByCommand) {
  struct Case {
    const char* key;
    size_t size;
    const char* refusal;  // nullptr: accepted
  };
  const Case cases[] = {
      {"plugin:casco_channel|fetch", 0, nullptr},
      {"plugin:casco_channel|fetch", kMaxChannelArguments, nullptr},
      {"plugin:casco_channel|fetch", kMaxChannelArguments + 1, "larger than 1 KiB"},
      {"plugin:casco_channel|fetch", size_t{1} << 20, "larger than 1 KiB"},
      {"plugin:path|join", size_t{1} << 20, nullptr},
      {"plugin:path|join", kMaxEncodedArguments + 1, "larger than 1 MiB"},
      {"foo", kMaxEncodedArguments + 1, "larger than 1 MiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " with " + std::to_string(c.size) + " bytes");
    // The filler is not JSON, so acceptance here shows that the check goes by length and leaves
    // the content to decode_arguments.
    const std::string arguments(c.size, 'x');
    const auto checked = check_argument_size(CallEnvelope{c.key, arguments});
    if (c.refusal) {
      ASSERT_FALSE(checked);
      EXPECT_NE(checked.error().message.find(c.refusal), std::string::npos) << checked.error().message;
    } else {
      EXPECT_TRUE(checked);
    }
  }
}

TEST(CallDecoding, PreflightIsRecognised) {
  SchemeRequest request = post("ipc://localhost/foo");
  EXPECT_FALSE(is_preflight(request));
  request.method = "OPTIONS";
  EXPECT_TRUE(is_preflight(request));
}

TEST(CallDecoding, CallKeyMustMatchExactly) {
  // The near misses differ from this key only in the case of the last letter, by one missing
  // character or by one extra, so comparing just a common prefix would fail.
  const std::string key = "0123456789abcdefghij";
  const std::pair<std::optional<std::string_view>, bool> cases[] = {
      {key, true},
      {std::nullopt, false},
      {"", false},
      {"0123456789abcdefghiJ", false},
      {"0123456789abcdefghi", false},
      {"0123456789abcdefghijx", false},
  };
  for (const auto& [given, matches] : cases) {
    SCOPED_TRACE(given.value_or("(none)"));
    EXPECT_EQ(invoke_key_matches(given, key), matches);
  }
  EXPECT_FALSE(invoke_key_matches(std::string_view(""), ""));  // an empty expected key never matches
}

}  // namespace
