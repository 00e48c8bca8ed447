// SPDX-License-Identifier: MIT
#include "shell/window_store.h"

#include <gtest/gtest.h>

namespace tavolo::shell {
namespace {

// Checks the bookkeeping that ties window identities to window labels, view labels, minimised
// state and theme. Entries go in through add(), which hands back the identity that other calls
// take. After remove() that identity is answered with nothing, while after forget_web_views() it
// keeps its label but has no views. The entries carry null pointers, so no toolkit window is
// needed.
TEST(WindowStore, LooksUpByLabelUntilRemoved) {
  WindowStore store;
  const WindowId main = store.add(WindowEntry{"main", nullptr, nullptr, {"main"}, false, std::nullopt});
  const WindowId other = store.add(WindowEntry{"other", nullptr, nullptr, {"a", "b"}, false, std::nullopt});
  EXPECT_NE(main, other);
  EXPECT_EQ(store.window_of_webview("main"), main);
  // Neither view shares its window's label, so finding the window through "b" shows that views are
  // searched by their own labels, past the first one.
  EXPECT_EQ(store.window_of_webview("b"), other);
  EXPECT_EQ(store.window_of_webview("missing"), std::nullopt);
  EXPECT_EQ(store.label(other), "other");
  EXPECT_EQ(store.webview_labels(other), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(store.has_label("main"));

  store.set_minimized(main, true);
  EXPECT_TRUE(store.minimized(main));
  EXPECT_FALSE(store.minimized(other));
  // The theme stays undetermined until one is stored.
  store.set_theme(other, desktop::ColorScheme::Dark);
  EXPECT_EQ(store.theme(other), desktop::ColorScheme::Dark);
  EXPECT_EQ(store.theme(main), std::nullopt);

  store.remove(main);
  EXPECT_EQ(store.window_of_webview("main"), std::nullopt);
  EXPECT_EQ(store.label(main), std::nullopt);
  // A removed window reads as not minimised; asking about it is no error.
  EXPECT_FALSE(store.minimized(main));
  EXPECT_FALSE(store.empty());
  store.remove(other);
  EXPECT_TRUE(store.empty());
  // Identities are never reused.
  EXPECT_GT(store.add(WindowEntry{"main", nullptr, nullptr, {"main"}, false, std::nullopt}), other);
}

// A page that closed itself took its view: the window stays, and no view look-up finds it.
TEST(WindowStore, WindowOutlivesItsViews) {
  WindowStore store;
  const WindowId main = store.add(WindowEntry{"main", nullptr, nullptr, {"main"}, false, std::nullopt});
  store.forget_web_views(main);
  EXPECT_EQ(store.window_of_webview("main"), std::nullopt);
  EXPECT_EQ(store.web_view_of("main"), nullptr);
  EXPECT_TRUE(store.webview_labels(main).empty());
  EXPECT_EQ(store.label(main), "main");
  EXPECT_EQ(store.ids(), std::vector<WindowId>{main});
}

}  // namespace
}  // namespace tavolo::shell
