// SPDX-License-Identifier: MIT
// Reading page calls off `ipc` requests, and the call-key comparison.
#include <gtest/gtest.h>

#include "shell/bridge/call_decoding.h"

using namespace tavolo::shell::bridge;
using tavolo::webview::SchemeRequest;

namespace {

// Builds a request that is a POST from the "main" label unless a test changes it afterwards, so
// each case spells out only what matters to it.
SchemeRequest post(std::string uri, std::string body = "", std::vector<std::pair<std::string, std::string>> headers = {}) {
  return SchemeRequest{std::move(uri), "POST", std::move(headers), std::move(body), "main", "tavolo://localhost/"};
}

TEST(CallDecoding, ReadsKeyArgumentsAndCallKey) {
  struct Case {
    SchemeRequest request;
    const char* key;
    const char* args;
    std::optional<std::string> invoke_key;
  };
  // The key is the decoded path without query or fragment: %3A becomes ":" and %7C becomes "|".
  // The header name matches in either letter case, an empty body reads as an empty object, and a
  // missing header leaves the call key unset.
  const Case cases[] = {
      {post("ipc://localhost/plugin%3Awindow%7Ctitle", "{}", {{"Casco-Invoke-Key", "k"}}), "plugin:window|title", "{}",
       "k"},
      {post("ipc://localhost/plugin:app|version", "", {{"casco-invoke-key", "k2"}}), "plugin:app|version", "{}", "k2"},
      {post("ipc://localhost/foo?x=1#y", R"({"a":[1,"b"]})"), "foo", R"({"a":[1,"b"]})", std::nullopt},
      {post("ipc://localhost/caf%C3%A9"), "caf\xC3\xA9", "{}", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request.uri);
    const auto call = decode_page_call(c.request);
    ASSERT_TRUE(call) << call.error().message;
    EXPECT_EQ(call->key, c.key);
    // Comparing parsed values keeps spacing and member order out of the result.
    EXPECT_EQ(call->args, nlohmann::json::parse(c.args));
    EXPECT_EQ(call->invoke_key, c.invoke_key);
  }
}

TEST(CallDecoding, RefusesMalformedRequests) {
  std::string deep(200, '[');
  // Well-formed JSON with 200 arrays inside an object, 201 levels in all, so its nesting depth is
  // the only ground for refusing it.
  deep = "{\"a\":" + deep + std::string(200, ']') + "}";
  SchemeRequest get = post("ipc://localhost/foo");
  get.method = "GET";
  // The cases go through the method, an empty key (a query can't supply one), the host, the
  // scheme, then escapes that are malformed or decode to a zero byte or invalid UTF-8. The
  // remaining bodies are not JSON, not an object, not UTF-8 or too deep.
  const SchemeRequest cases[] = {
      get,
      post("ipc://localhost/"),
      post("ipc://localhost/?key=foo"),
      post("ipc://otherhost/foo"),
      post("tavolo://localhost/foo"),
      post("ipc://localhost/bad%zzescape"),
      post("ipc://localhost/nul%00byte"),
      post("ipc://localhost/not-utf8%FF"),
      post("ipc://localhost/foo", "not json"),
      post("ipc://localhost/foo", "[1,2]"),
      post("ipc://localhost/foo", "\"text\""),
      post("ipc://localhost/foo", "{\"a\":\"\xFF\"}"),
      post("ipc://localhost/foo", deep),
  };
  for (const auto& request : cases) {
    // Only the first 20 bytes of the body are shown, which keeps the deeply nested case readable.
    SCOPED_TRACE(request.method + " " + request.uri + " " + request.body.substr(0, 20));
    EXPECT_FALSE(decode_page_call(request));
  }
}

TEST(CallDecoding, MessageCalls) {
  // In a message, "cmd" carries the command that becomes `call.key`, while the member named "key"
  // is the call key and ends up in `invoke_key`.
  const auto good = decode_message_call(R"({"cmd":"plugin:app|name","callback":3,"key":"k","payload":{"a":1}})");
  ASSERT_TRUE(good) << good.error().message;
  EXPECT_EQ(good->call.key, "plugin:app|name");
  EXPECT_EQ(good->callback, 3u);
  EXPECT_EQ(good->call.invoke_key, "k");
  EXPECT_EQ(good->call.args, nlohmann::json::parse(R"({"a":1})"));
  // Only "cmd" and "callback" are required: a missing payload becomes an empty object and a
  // missing key stays unset.
  const auto keyless = decode_message_call(R"({"cmd":"foo","callback":1})");
  ASSERT_TRUE(keyless);
  EXPECT_FALSE(keyless->call.invoke_key);
  EXPECT_EQ(keyless->call.args, nlohmann::json::object());
  // The callback must be a non-negative number, so both -1 and the string "1" are refused. A
  // payload that is present must be an object, as the array case shows.
  for (const char* bad : {"", "nope", "[]", R"({"callback":1})", R"({"cmd":"","callback":1})",
                          R"({"cmd":"foo","callback":-1})", R"({"cmd":"foo","callback":"1"})",
                          R"({"cmd":"foo","callback":1,"payload":[1]})", R"({"cmd":5,"callback":1})"}) {
    EXPECT_FALSE(decode_message_call(bad)) << bad;
  }
}

TEST(CallDecoding, PreflightIsRecognised) {
  // The helper produces a POST, so changing the method alone must flip the answer.
  SchemeRequest request = post("ipc://localhost/foo");
  EXPECT_FALSE(is_preflight(request));
  request.method = "OPTIONS";
  EXPECT_TRUE(is_preflight(request));
}

TEST(CallDecoding, CallKeyMustMatchExactly) {
  const std::string key = "0123456789abcdefghij";
  // The near misses differ in the case of the last letter, by one character too few and by one too
  // many, so neither a prefix match nor a case-blind comparison would pass.
  const std::pair<std::optional<std::string>, bool> cases[] = {
      {key, true},
      {std::nullopt, false},
      {"", false},
      {"0123456789abcdefghiJ", false},
      {"0123456789abcdefghi", false},
      {key + "x", false},
  };
  for (const auto& [given, matches] : cases) {
    SCOPED_TRACE(given.value_or("(none)"));
    EXPECT_EQ(invoke_key_matches(given, key), matches);
  }
  EXPECT_FALSE(invoke_key_matches(std::string(""), ""));  // an empty expected key never matches
}

}  // namespace
