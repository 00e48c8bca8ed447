// SPDX-License-Identifier: MIT
// The window group's launcher setters, called the way the page bridge calls them, against
// a stand-in launcher library that writes down every call it gets. No display is needed:
// the setters never touch the toolkit window.
#include <gtest/gtest.h>

#include <string>

#include "desktop/launcher.h"
#include "shell/commands/window_commands.h"
#include "unity_standin_log.h"

using namespace tavolo;
using shell::commands::CallContext;
using shell::commands::CommandGroup;
using shell::commands::Json;

namespace {

// One window "main" with its view "main", as the application has.
class OneWindowApp : public shell::App {
 public:
  // The package name decides the desktop entry when no launcher is passed in: "tavolo" becomes
  // "tavolo.desktop" in the last test.
  OneWindowApp() { context_.package_name = "tavolo"; }
  const content::AppContext& context() const override { return context_; }
  // Runs the message at once on the calling thread and reports success, so whatever a command
  // posts is finished by the time the test looks at the log.
  Result<void> post(std::function<void()> message) override { return message(), Result<void>{}; }
  // Label "main" and id 1 stand for each other in all the lookups here; anything else is unknown,
  // which the "window not found" case relies on.
  std::optional<shell::WindowId> window_of_webview(const std::string& label) const override {
    return label == "main" ? std::optional<shell::WindowId>(1) : std::nullopt;
  }
  std::optional<std::string> window_label(shell::WindowId id) const override {
    return id == 1 ? std::optional<std::string>("main") : std::nullopt;
  }
  std::vector<std::string> webview_labels(shell::WindowId id) const override {
    return id == 1 ? std::vector<std::string>{"main"} : std::vector<std::string>{};
  }
  // There is no toolkit window to give, so a setter that came to need one would have to be tested
  // differently.
  GtkWindow* gtk_window(shell::WindowId) const override { return nullptr; }
  bool is_minimized(shell::WindowId) const override { return false; }
  void evaluate_in_webview(const std::string&, std::string) override {}
  void close_window(shell::WindowId) override {}
  void cleanup_before_exit() override {}

 private:
  content::AppContext context_;
};

// The id 1 and the label "main" agree with what OneWindowApp answers, so calls that name no window
// fall on its only one.
const CallContext kFromMain{"main", "main", 1};

class WindowLauncherTest : public UnityStandinTest {
 protected:
  OneWindowApp app_;
};

}  // namespace

TEST_F(WindowLauncherTest, SettersDriveTheLauncherEntry) {
  desktop::LauncherIndicator launcher("tavolo.desktop", {TAVOLO_UNITY_STANDIN});
  const auto group = shell::commands::make_window_commands(app_, launcher);
  struct Step {
    const char* command;
    const char* args;
    const char* calls;
  };
  // Progress is a percentage sent as a fraction and capped: 37 becomes 0.370 and 150 becomes
  // 1.000. Status governs visibility, so "none" only hides the bar, while a missing or null status
  // sends the value and leaves visibility as it was. A null or missing badge value sets the count
  // to 0 and hides it.
  const Step steps[] = {
      {"set_progress_bar", R"({"value": {"status": "normal", "progress": 150}})",
       "entry tavolo.desktop\nprogress 1.000\nprogress_visible 1\n"},
      {"set_progress_bar", R"({"value": {"status": "paused", "progress": 37}})",
       "entry tavolo.desktop\nprogress 0.370\nprogress_visible 1\n"},
      {"set_progress_bar", R"({"value": {"status": "none"}})", "entry tavolo.desktop\nprogress_visible 0\n"},
      {"set_progress_bar", R"({"value": {"progress": 0, "status": null}})",
       "entry tavolo.desktop\nprogress 0.000\n"},
      {"set_badge_count", R"({"value": 7})", "entry tavolo.desktop\ncount 7\ncount_visible 1\n"},
      {"set_badge_count", R"({"value": null})", "entry tavolo.desktop\ncount 0\ncount_visible 0\n"},
      {"set_badge_count", R"({})", "entry tavolo.desktop\ncount 0\ncount_visible 0\n"},
      // Naming the caller's own window is the same as naming none.
      {"set_badge_count", R"({"label": "main", "value": 2})",
       "entry tavolo.desktop\ncount 2\ncount_visible 1\n"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(std::string(step.command) + " " + step.args);
    const auto answer = group->handle(step.command, Json::parse(step.args), kFromMain);
    ASSERT_TRUE(answer.has_value()) << answer.error().message;
    // The setters have nothing to tell the page, so success is a JSON null.
    EXPECT_EQ(*answer, Json());
    // take_calls hands over what was logged since it was last asked, so each step is compared with
    // its own calls alone.
    EXPECT_EQ(take_calls(), step.calls);
  }
}

TEST_F(WindowLauncherTest, MalformedRequestsFailAndLeaveTheEntryAlone) {
  desktop::LauncherIndicator launcher("tavolo.desktop", {TAVOLO_UNITY_STANDIN});
  const auto group = shell::commands::make_window_commands(app_, launcher);
  struct Case {
    const char* command;
    const char* args;
    const char* error;
  };
  // Too much progress is capped, but a negative or fractional one is refused. 18446744073709551615
  // is the largest unsigned 64-bit number, so it parses as a whole number and fails on its size,
  // not on its type as the string "3" does.
  const Case cases[] = {
      {"set_progress_bar", R"({"value": {"status": "busy"}})",
       "argument 'status' must be one of none, normal, indeterminate, paused, error"},
      {"set_progress_bar", R"({"value": {"status": "normal", "progress": -5}})",
       "argument 'progress' must be a whole number from 0"},
      {"set_progress_bar", R"({"value": {"progress": 12.5}})",
       "argument 'progress' must be a whole number from 0"},
      {"set_progress_bar", R"({})", "argument 'value' must be an object with 'status' and 'progress'"},
      {"set_badge_count", R"({"value": "3"})", "argument 'value' must be a whole number or null"},
      {"set_badge_count", R"({"value": 18446744073709551615})", "argument 'value' is too large for a count"},
      {"set_badge_count", R"({"label": "other", "value": 1})", "window not found: other"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args);
    const auto answer = group->handle(c.command, Json::parse(c.args), kFromMain);
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().message, c.error);
    // Not even the "entry" line may appear: arguments are checked before the launcher is called,
    // so a refused request cannot leave the entry half changed.
    EXPECT_EQ(take_calls(), "");
  }
}

TEST_F(WindowLauncherTest, WithoutTheLibraryRequestsDoNothingAndSayNothing) {
  // The only candidate is a path in the fixture's own directory, so no library is found there and
  // no other name is tried.
  desktop::LauncherIndicator launcher("tavolo.desktop", {directory_ + "/libunity.so.4"});
  const auto group = shell::commands::make_window_commands(app_, launcher);
  // Capture covers just the two calls. It ends before the results are checked, so the messages of
  // a failing check are not swallowed.
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  const auto progress = group->handle(
      "set_progress_bar", Json::parse(R"({"value": {"status": "normal", "progress": 50}})"), kFromMain);
  const auto count = group->handle("set_badge_count", Json::parse(R"({"value": 4})"), kFromMain);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // A desktop without the library is no error for the page: both requests succeed and simply have
  // no effect.
  EXPECT_TRUE(progress.has_value());
  EXPECT_TRUE(count.has_value());
  EXPECT_EQ(take_calls(), "");
}

// The group the shell registers finds the library under its usual name (this test's run
// path holds a stand-in called libunity.so.4) and names the package's desktop entry; two
// groups share the process's one indicator.
TEST_F(WindowLauncherTest, TheShellsGroupDrivesThePackagesEntry) {
  // Without a launcher argument the group uses the process's shared indicator instead of one owned
  // by the test.
  const auto first = shell::commands::make_window_commands(app_);
  const auto second = shell::commands::make_window_commands(app_);
  ASSERT_TRUE(first->handle("set_badge_count", Json::parse(R"({"value": 3})"), kFromMain).has_value());
  ASSERT_TRUE(second->handle("set_progress_bar", Json::parse(R"({"value": {"progress": 100}})"), kFromMain));
  // Both groups write to the one log, in call order, and each request names the entry again.
  // Progress 100 is sent as 1.000, with no visibility line because no status was given.
  EXPECT_EQ(take_calls(),
            "entry tavolo.desktop\ncount 3\ncount_visible 1\nentry tavolo.desktop\nprogress 1.000\n");
}
