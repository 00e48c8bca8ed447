// SPDX-License-Identifier: MIT
// The page side against the C++ side. Every page script file is JavaScript as it is, every
// row of the page contract is named by some script, every script as rendered is JavaScript
// with no slot left; and a listener made by the page's own `casco.listen`, run in
// JavaScriptCore, goes through the bridge's decoding and the `event` group and gets its event
// back through the delivery script: the listen arguments, the target the page aims at unless
// told, and the event message's fields, as both sides spell them.
#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "shell/bridge/call_decoding.h"
#include "shell/bridge/page_listeners.h"
#include "shell/bridge/page_script_sources.h"
#include "shell/bridge/page_scripts.h"
#include "shell/commands/event_commands.h"
#include "shell/page_script_sources.h"
#include "shell/shell_marker_script.h"
#include "webview/message_bridge_script.h"
#include "webview/mouse_event_script.h"
#include "webview/page_contract.h"
#include "webview/page_script_sources.h"
#include "webview/script_template.h"

namespace {

using namespace tavolo;
using Json = nlohmann::json;

struct ContextUnref {
  void operator()(JSCContext* context) const { g_object_unref(context); }
};

// Every page script of every layer, by file name, as the build turned it into a constant.
std::vector<std::pair<std::string_view, std::string_view>> all_script_files() {
  std::vector<std::pair<std::string_view, std::string_view>> all;
  for (const auto& file : webview::page_script_sources::kAll) all.push_back(file);
  for (const auto& file : shell::page_script_sources::kAll) all.push_back(file);
  for (const auto& file : shell::bridge::page_script_sources::kAll) all.push_back(file);
  return all;
}

// Empty when the text is a script JavaScriptCore accepts, else its complaint.
std::string syntax_error(std::string_view text) {
  std::unique_ptr<JSCContext, ContextUnref> context(jsc_context_new());
  JSCException* raw = nullptr;
  const auto result = jsc_context_check_syntax(context.get(), text.data(), static_cast<gssize>(text.size()),
                                               JSC_CHECK_SYNTAX_MODE_SCRIPT, "page-script", 1, &raw);
  std::unique_ptr<JSCException, decltype(&g_object_unref)> exception(raw, g_object_unref);
  if (result == JSC_CHECK_SYNTAX_RESULT_SUCCESS) return "";
  return exception ? jsc_exception_get_message(exception.get()) : "rejected";
}

std::vector<std::string_view> slots_of(std::string_view text) {
  std::vector<std::string_view> names;
  EXPECT_TRUE(webview::for_each_slot(text, [&](std::string_view name) { names.push_back(name); }));
  return names;
}

TEST(PageContract, EveryScriptFileIsJavaScriptAsWritten) {
  const auto files = all_script_files();
  for (const auto& [file, text] : files) {
    SCOPED_TRACE(file);
    EXPECT_EQ(syntax_error(text), "");
    EXPECT_FALSE(text.starts_with("//")) << "the file's header comment stays in the source";
  }
}

TEST(PageContract, EveryRowIsNamedBySomeScript) {
  std::set<std::string_view> named;
  for (const auto& [file, text] : all_script_files())
    for (const auto name : slots_of(text)) named.insert(name);
  for (const auto& slot : webview::kContractSlots) {
    SCOPED_TRACE(slot.name);
    EXPECT_TRUE(named.contains(slot.name)) << "a contract row that no page script uses";
  }
}

TEST(PageContract, EveryRenderedScriptIsJavaScriptWithNoSlotLeft) {
  std::vector<std::pair<std::string, std::string>> rendered;
  rendered.reserve(16);
  const auto scripts =
      shell::bridge::shell_scripts("linux", {"local'key\"$KEY$", "other\\key"}, "main $OS$", "view");
  for (size_t i = 0; i < scripts.size(); ++i)
    rendered.emplace_back("shell script " + std::to_string(i), scripts[i].source);
  rendered.emplace_back("call answer",
                        shell::bridge::call_answer_script("abc", 7, true, Json{{"a", "$VALUE$"}}));
  rendered.emplace_back("event delivery", shell::bridge::event_delivery_script(Json{{"event", "x"}}));
  rendered.emplace_back("shell marker", shell::shell_marker_script());
  rendered.emplace_back("message bridge", webview::message_bridge_script());
  rendered.emplace_back("side button", webview::mouse_event_script(webview::mouse_event_fields({})));
  for (const auto& [name, text] : rendered) {
    SCOPED_TRACE(name);
    EXPECT_EQ(syntax_error(text), "");
    // Values that hold a slot's name go in as they are (the keys, the label, the answer):
    // only the contract's are looked for here.
    for (const auto& slot : webview::kContractSlots)
      EXPECT_EQ(text.find("$" + std::string(slot.name) + "$"), std::string::npos) << slot.name;
  }
}

TEST(PageContract, SlotValuesGoInOnePass) {
  EXPECT_EQ(webview::render_script("a$X$b$INVOKE$c$", std::to_array<std::string_view>({"X"}),
                                   std::to_array<std::string>({"$INVOKE$"})),
            "a$INVOKE$b__CASCO_INVOKE__c$");
}

// A document with the page functions over the key bridge of other pages. Its fetch records
// each call and answers it only when the test says.
constexpr const char* kDocument = R"JS(
var window = globalThis;
var calls = [];
var delivered = [];
window.Response = class Response {
  constructor(text) { this.body = text; }
  get ok() { return true; }
  text() { return Promise.resolve(this.body); }
};
window.fetch = function (address, init) {
  return new Promise(function (resolve) {
    calls.push({address: address, method: init.method, arguments: init.headers['Casco-Invoke-Arguments'],
                answer: function (text) { resolve(new Response(text)); }});
  });
};
window.crypto = {getRandomValues: function (array) { return array; }};
var document = {URL: 'https://example.com/'};
)JS";

class Page {
 public:
  Page() : context_(jsc_context_new()) {
    run(kDocument);
    for (const auto& script :
         shell::bridge::shell_scripts("linux", {"localkey", "otherkey"}, "main", "main")) {
      if (script.pages == webview::PageScript::Pages::All) run(script.source);
    }
  }
  void run(const std::string& script) {
    g_autoptr(JSCValue) result =
        jsc_context_evaluate(context_.get(), script.c_str(), static_cast<gssize>(script.size()));
    g_autoptr(JSCException) exception = jsc_context_get_exception(context_.get());
    ASSERT_EQ(exception, nullptr) << jsc_exception_get_message(exception) << " in " << script.substr(0, 80);
  }
  std::string text(const std::string& expression) {
    g_autoptr(JSCValue) value = jsc_context_evaluate(context_.get(), expression.c_str(), -1);
    g_autofree char* text = jsc_value_to_string(value);
    return text;
  }
  // The page's latest call, read by the bridge as the scheme handler would.
  std::pair<std::string, Json> last_call() {
    const std::string last = "calls[calls.length - 1].";
    webview::SchemeRequest request;
    request.uri = text(last + "address");
    request.method = text(last + "method");
    request.header = webview::fixed_headers({{"Casco-Invoke-Arguments", text(last + "arguments")}});
    const auto envelope = shell::bridge::decode_request_envelope(request);
    EXPECT_TRUE(envelope) << (envelope ? "" : envelope.error().message);
    if (!envelope) return {};
    const auto arguments = shell::bridge::decode_arguments(envelope->arguments);
    EXPECT_TRUE(arguments) << (arguments ? "" : arguments.error().message);
    return {envelope->key, arguments ? *arguments : Json()};
  }
  void answer_last_call(const Json& value) {
    run("calls[calls.length - 1].answer(" + webview::script_literal(value.dump()) + ");");
  }

 private:
  std::unique_ptr<JSCContext, ContextUnref> context_;
};

TEST(PageContract, AListenerOfThePageGetsItsEventsUntilItStops) {
  Page page;
  shell::bridge::PageListeners listeners(
      [&page](const std::string& webview_label, const std::string& script) {
        EXPECT_EQ(webview_label, "main");
        page.run(script);
      });
  const auto events = shell::commands::make_event_commands(listeners);
  const shell::commands::CallContext context{"main", "main", std::nullopt};
  const auto dispatch = [&](const std::pair<std::string, Json>& call) {
    constexpr std::string_view kPrefix = "plugin:event|";
    EXPECT_TRUE(call.first.starts_with(kPrefix)) << call.first;
    const auto answer = events->handle(call.first.substr(kPrefix.size()), call.second, context);
    EXPECT_TRUE(answer) << (answer ? "" : answer.error().message);
    return answer ? *answer : Json();
  };

  page.run(
      "var stop = null; window.casco.listen('casco://focus', e => delivered.push(JSON.stringify(e)))"
      ".then(f => { stop = f; }, e => { delivered.push('refused: ' + e); });");
  ASSERT_EQ(page.text("calls.length"), "1");
  page.answer_last_call(dispatch(page.last_call()));
  ASSERT_EQ(page.text("typeof stop"), "function");
  // Unless told, the page listens on its own window.
  EXPECT_TRUE(listeners.listens_on_window("casco://focus", "main"));

  listeners.emit("casco://focus", Json{{"focused", true}});
  listeners.emit("casco://blur", Json());
  EXPECT_EQ(page.text("delivered.join('|')"),
            R"({"event":"casco://focus","id":1,"payload":{"focused":true}})");

  page.run("stop();");
  ASSERT_EQ(page.text("calls.length"), "2");
  dispatch(page.last_call());
  EXPECT_FALSE(listeners.listens_on_window("casco://focus", "main"));
  listeners.emit("casco://focus", Json{{"focused", false}});
  EXPECT_EQ(page.text("delivered.length"), "1");
}

}  // namespace
