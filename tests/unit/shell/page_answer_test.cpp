// SPDX-License-Identifier: MIT
// The page side of script-message calls, run in JavaScriptCore: the key script as the shell
// renders it, in two documents one after the other, with the answers the bridge writes for
// their messages. Both documents number their calls from 1; an answer for the document that
// has gone, run in the one that took its place, must settle nothing there.
#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/bridge/call_decoding.h"
#include "shell/bridge/page_scripts.h"

using namespace tavolo::shell::bridge;

namespace {

// What a document gives the key script: its fetch is refused (as under a content policy
// that keeps it off `ipc:`), so every call goes out as a script message, collected here.
constexpr const char* kDocument = R"JS(
var window = globalThis;
var posted = [];
var settled = [];
window.fetch = function () { return Promise.reject(new TypeError('blocked by the page policy')); };
window.Response = class Response { get ok() { return false; } text() { return Promise.resolve(''); } };
window.crypto = {getRandomValues: function (array) {
  for (let i = 0; i < array.length; i++) array[i] = Math.floor(Math.random() * 4294967296);
  return array;
}};
window.webkit = {messageHandlers: {ipc: {postMessage: function (message) { posted.push(message); }}}};
// One of our pages, with no user name or password, so our pages' key script keeps its key.
var document = {URL: 'tavolo://localhost/index.html'};
window.URL = class URL { constructor(address) { this.href = address; this.username = ''; this.password = ''; } };
)JS";

struct ContextUnref {
  void operator()(JSCContext* context) const { g_object_unref(context); }
};

class Document {
 public:
  explicit Document(const std::string& key_script) : context_(jsc_context_new()) {
    run(kDocument);
    run(key_script);
  }
  void run(const std::string& script) {
    g_autoptr(JSCValue) result =
        jsc_context_evaluate(context_.get(), script.c_str(), static_cast<gssize>(script.size()));
    g_autoptr(JSCException) exception = jsc_context_get_exception(context_.get());
    ASSERT_EQ(exception, nullptr) << jsc_exception_get_message(exception) << " in " << script.substr(0, 80);
  }
  std::string text(const char* expression) {
    g_autoptr(JSCValue) value = jsc_context_evaluate(context_.get(), expression, -1);
    g_autofree char* text = jsc_value_to_string(value);
    return text;
  }
  // The call's promise records how it settled.
  void invoke(const char* command) {
    run(std::string("window.__CASCO_INVOKE__('") + command +
        "', {}).then(v => settled.push('ok: ' + v), e => settled.push('refused: ' + e));");
  }
  // The answer the bridge runs in the page for the message the document posted last.
  std::string answer_to_last_message(const std::string& value) {
    const auto message = decode_message_envelope(text("posted[posted.length - 1][1]"));
    EXPECT_TRUE(message) << (message ? "" : message.error().message);
    if (!message) return "";
    return call_answer_script(message->document, message->callback, false, value);
  }

 private:
  std::unique_ptr<JSCContext, ContextUnref> context_;
};

TEST(PageAnswers, AnAnswerForADocumentThatHasGoneSettlesNothingInTheNext) {
  const auto scripts =
      shell_scripts("linux", BridgeKeys{"0123456789abcdefghij", "klmnopqrstuvwxyz0123"}, "main", "main");
  ASSERT_FALSE(scripts.empty());
  const std::string& key_script = scripts.front().source;

  Document gone(key_script);
  gone.invoke("plugin:app|version");
  ASSERT_EQ(gone.text("posted.length"), "1");
  // A message is [key codes, text]: the key the engine reads without converting any text.
  EXPECT_EQ(gone.text("String.fromCharCode(...posted[0][0])"), "0123456789abcdefghij");
  const std::string late_answer = gone.answer_to_last_message("the answer for the page that has gone");

  Document next(key_script);
  next.invoke("plugin:app|name");
  ASSERT_EQ(next.text("posted.length"), "1");
  next.run(late_answer);  // the view shows `next` by the time the answer arrives
  EXPECT_EQ(next.text("settled.join('|')"), "");
  next.run(next.answer_to_last_message("its own answer"));
  EXPECT_EQ(next.text("settled.join('|')"), "refused: its own answer");

  gone.run(late_answer);  // in its own document, the same answer settles the call it was for
  EXPECT_EQ(gone.text("settled.join('|')"), "refused: the answer for the page that has gone");
}

}  // namespace
