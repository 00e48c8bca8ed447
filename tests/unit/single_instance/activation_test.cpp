// SPDX-License-Identifier: MIT
// Which windows an activation touches, and that it only posts. What the posted operations
// do to a real window is checked end to end, where a window manager runs.
#include "single_instance/activation.h"

#include <gtest/gtest.h>

#include "fake_app.h"

namespace tavolo::single_instance {
namespace {

using testing::FakeApp;

TEST(Activation, PostsUnminimiseAndFocusOnlyForTheMainWindow) {
  struct Case {
    const char* name;
    std::map<std::string, shell::WindowId> window_by_view;
    std::map<shell::WindowId, std::string> window_labels;
    std::map<shell::WindowId, std::vector<std::string>> views_of_window;
    int posts;
  };
  const Case cases[] = {
      {"main window with its one view", {{"main", 1}}, {{1, "main"}}, {{1, {"main"}}}, 2},
      {"no main view yet", {{"other", 2}}, {{2, "other"}}, {{2, {"other"}}}, 0},
      {"main view in a window labelled otherwise", {{"main", 3}}, {{3, "side"}}, {{3, {"main"}}}, 0},
      {"main window also holds another view", {{"main", 1}}, {{1, "main"}}, {{1, {"main", "extra"}}}, 0},
      {"window already gone from the store", {{"main", 1}}, {}, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeApp app;
    app.window_by_view = c.window_by_view;
    app.window_labels = c.window_labels;
    app.views_of_window = c.views_of_window;
    activate_main_window(app, {"tavolo", "https://elsewhere.example/"}, "/tmp");
    EXPECT_EQ(app.posted.size(), static_cast<size_t>(c.posts));
    // Both operations find no toolkit window here (it is gone) and must do nothing.
    for (auto& message : app.posted) message();
  }
}

TEST(Activation, FailedPostsAreIgnoredAndBothAreTried) {
  FakeApp app;
  app.window_by_view = {{"main", 1}};
  app.window_labels = {{1, "main"}};
  app.views_of_window = {{1, {"main"}}};
  app.loop_ended = true;
  activate_main_window(app, {}, "");
  EXPECT_EQ(app.post_attempts, 2);
  EXPECT_TRUE(app.posted.empty());
}

}  // namespace
}  // namespace tavolo::single_instance
