// SPDX-License-Identifier: MIT
// Page-side listeners: targets, delivery, close-request listeners, and the delivery script.
#include <gtest/gtest.h>

#include <utility>

#include "shell/bridge/page_listeners.h"
#include "shell/bridge/page_scripts.h"
#include "shell/bridge/window_event_names.h"

using namespace tavolo::shell::bridge;
using Kind = EventTarget::Kind;

namespace {

// One call of the delivery callback: the label of the view and the script meant for it. The tests
// read these back in order, so the vector shows both who was reached and in what sequence.
struct Delivered {
  std::string webview;
  std::string script;
};

TEST(PageListeners, EmitReachesListenersByEventAndTarget) {
  std::vector<Delivered> delivered;
  PageListeners listeners(
      [&](const std::string& view, std::string script) { delivered.push_back({view, std::move(script)}); });
  // The last argument is the page's handler number, which comes back in the delivered script as
  // "handler":7. The returned id is kept because unlisten needs it later.
  const auto in_main = listeners.listen("ping", {Kind::Window, "main"}, "main", "main", 7);
  listeners.listen("ping", {Kind::Any, ""}, "side", "side", 8);
  listeners.listen("other", {Kind::Window, "main"}, "main", "main", 9);

  // With no target given, both "ping" listeners are reached whatever target they registered with,
  // in the order they were added; the one for "other" is passed over.
  listeners.emit("ping", 42);
  ASSERT_EQ(delivered.size(), 2u);
  EXPECT_NE(delivered[0].script.find("\"handler\":7"), std::string::npos);
  EXPECT_NE(delivered[0].script.find("\"payload\":42"), std::string::npos);
  EXPECT_EQ(delivered[1].webview, "side");

  delivered.clear();
  listeners.emit_to({Kind::AnyLabel, "side"}, "ping", nullptr);  // the Any listener only
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].webview, "side");

  delivered.clear();
  // The third argument is the view that asks. Both listeners still answer the next emit_to, which
  // shows that the id alone is not enough to remove one.
  listeners.unlisten("ping", in_main, "side");  // another view cannot remove it
  listeners.emit_to({Kind::Window, "main"}, "ping", nullptr);
  EXPECT_EQ(delivered.size(), 2u);

  delivered.clear();
  listeners.unlisten("ping", in_main, "main");
  // One delivery is left because the listener registered with Any also hears events aimed at
  // window "main".
  listeners.emit_to({Kind::Window, "main"}, "ping", nullptr);
  EXPECT_EQ(delivered.size(), 1u);
}

TEST(PageListeners, CloseListenerMustNameTheWindow) {
  PageListeners listeners([](const std::string&, const std::string&) {});
  const auto close = std::string(tavolo::webview::kCloseRequestedEvent);
  struct Case {
    EventTarget target;
    bool counts;
  };
  // Only a target that names the window itself counts, as Window or WebviewWindow with the
  // window's own label. Any and AnyLabel listeners would hear the event, yet they do not count as
  // listening on the window.
  const Case cases[] = {{{Kind::Window, "main"}, true},    {{Kind::WebviewWindow, "main"}, true},
                        {{Kind::Any, ""}, false},          {{Kind::Webview, "main"}, false},
                        {{Kind::AnyLabel, "main"}, false}, {{Kind::Window, "other"}, false}};
  for (const auto& c : cases) {
    // The label alone would not tell the cases apart, since four of them use "main", so the number
    // of the kind is added.
    SCOPED_TRACE(c.target.label + std::to_string(static_cast<int>(c.target.kind)));
    // Each case gets its own table; in a shared one, the listener of the first case would make the
    // later answers true.
    PageListeners fresh([](const std::string&, const std::string&) {});
    fresh.listen(close, c.target, "main", "main", 1);
    EXPECT_EQ(fresh.listens_on_window(close, "main"), c.counts);
  }
  listeners.listen(close, {Kind::Window, "main"}, "main", "main", 1);
  listeners.forget_webview("main");  // a new document in the view
  EXPECT_FALSE(listeners.listens_on_window(close, "main"));
  // Registered again because forget_webview has just removed it; otherwise the check after
  // forget_window would pass without testing anything.
  listeners.listen(close, {Kind::Window, "main"}, "main", "main", 1);
  listeners.forget_window("main");
  EXPECT_FALSE(listeners.listens_on_window(close, "main"));
}

TEST(PageListeners, TargetsAndEventNamesFromThePage) {
  using nlohmann::json;
  // A page may leave the target out (null gives Any), pass a bare label (a string gives AnyLabel)
  // or spell out an object with kind and label.
  EXPECT_EQ(parse_event_target(json())->kind, Kind::Any);
  EXPECT_EQ(parse_event_target(json("main"))->kind, Kind::AnyLabel);
  const auto window = parse_event_target(json{{"kind", "Window"}, {"label", "main"}});
  ASSERT_TRUE(window);
  EXPECT_EQ(window->kind, Kind::Window);
  EXPECT_EQ(window->label, "main");
  // A number, a Window without its label, an unknown kind and an array all give no target, rather
  // than falling back to Any.
  for (const json& bad :
       {json(3), json{{"kind", "Window"}}, json{{"kind", "Nope"}, {"label", "x"}}, json::array()}) {
    SCOPED_TRACE(bad.dump());
    EXPECT_FALSE(parse_event_target(bad));
  }
  for (const char* good : {"casco://close-requested", "my_event", "a/b:c-d"})
    EXPECT_TRUE(is_valid_event_name(good));
  for (const char* bad : {"", "a b", "x');alert(1)//", "é"}) EXPECT_FALSE(is_valid_event_name(bad)) << bad;
}

TEST(PageScripts, EmbeddedValuesStayLiterals) {
  // A value with quotes, a placeholder look-alike, a line separator and invalid UTF-8 must
  // neither break out of its literal nor throw.
  const std::string hostile = "k\"');@OS@\xE2\x80\xA8</script>\xFF";
  // The two keys go to the first two scripts in this order, the platform name into the first as
  // well, and the two labels into the third.
  const auto scripts = shell_scripts("linux", {hostile, "other"}, "main", "main");
  using Pages = tavolo::webview::PageScript::Pages;
  ASSERT_EQ(scripts.size(), 4u);
  EXPECT_NE(scripts[0].source.find(R"("k\"');@OS@\u2028</script>\ufffd")"), std::string::npos)
      << scripts[0].source;
  EXPECT_EQ(scripts[0].pages, Pages::LocalOnly);  // the InvokeKey reaches our own pages only
  EXPECT_NE(scripts[1].source.find(R"(const key = "other";)"), std::string::npos);
  EXPECT_EQ(scripts[1].pages, Pages::All);  // stands down where the first gave the key
  EXPECT_NE(scripts[0].source.find("{value: \"linux\"}"), std::string::npos);
  EXPECT_NE(scripts[2].source.find(R"({window: "main", webview: "main"})"), std::string::npos);
  EXPECT_NE(scripts[3].source.find("'casco'"), std::string::npos);
  const auto delivery = event_delivery_script({{"payload", std::string("\xFF\xE2\x80\xA8")}});
  EXPECT_NE(delivery.find(R"("\ufffd\u2028")"), std::string::npos) << delivery;
}

}  // namespace
