// SPDX-License-Identifier: MIT
// A window whose web view cannot be built is taken back whole: no toolkit window is left,
// its label is free again, and its destruction is no close of the application's (pages are
// not told of it, the loop is not asked to end). Built into a folder with no engine module
// beside the program, so building a view fails the way a broken installation makes it fail.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <variant>
#include <vector>

#include "shell/shell_app.h"
#include "support/private_display.h"

using namespace tavolo;

namespace {

[[maybe_unused]] const auto* const kDisplay =
    ::testing::AddGlobalTestEnvironment(new tavolo::testing::PrivateDisplay);

// Writes down every window event the shell hands to the pages.
class EventLog : public shell::PageBridge {
 public:
  explicit EventLog(std::vector<std::string>& events) : events_(events) {}
  std::vector<webview::PageScript> page_scripts(const std::string&, const std::string&) const override {
    return {};
  }
  void handle_call(webview::SchemeRequest, webview::SchemeResponder) override {}
  void on_window_event(const std::string& label, const shell::WindowEvent& event) override {
    events_.push_back(label + (std::holds_alternative<shell::Destroyed>(event) ? " destroyed" : " other"));
  }
  bool has_close_listener(const std::string&) const override { return false; }
  void on_webview_destroyed(const std::string& label) override { events_.push_back(label + " view gone"); }

 private:
  std::vector<std::string>& events_;
};

TEST(WindowRollback, AViewThatCannotBeBuiltLeavesNoWindowBehind) {
  // No desktop portal to ask for the colour scheme.
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tavolo-test-bus", 1);
  GtkApplication* toolkit = gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE);
  ASSERT_TRUE(g_application_register(G_APPLICATION(toolkit), nullptr, nullptr));
  shell::ShellApp app(content::AppContext{}, toolkit, {}, nullptr);
  std::vector<std::string> events;
  app.set_page_bridge(std::make_unique<EventLog>(events));
  const shell::WindowSettings settings{"main", "Tavolo", 640, 480, 0, 0, "tavolo://localhost/index.html"};

  for (int attempt = 1; attempt <= 2; ++attempt) {
    SCOPED_TRACE(attempt);
    const auto window = app.create_window(settings);
    ASSERT_FALSE(window.has_value());
    // The engine's own reason, not "label taken" on the second attempt.
    EXPECT_TRUE(window.error().message.starts_with("cannot load the web engine")) << window.error().message;
    while (gtk_events_pending()) gtk_main_iteration();
    EXPECT_EQ(gtk_application_get_windows(toolkit), nullptr);
    EXPECT_FALSE(app.window_of_webview("main").has_value());
    EXPECT_EQ(events, std::vector<std::string>{});
  }
  GList* toplevels = gtk_window_list_toplevels();
  EXPECT_EQ(toplevels, nullptr);
  g_list_free(toplevels);
}

}  // namespace
