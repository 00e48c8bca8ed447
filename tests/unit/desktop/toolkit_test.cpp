// SPDX-License-Identifier: MIT
// The no-display warning names what the toolkit tried: the backends GDK_BACKEND leaves it (a
// comma list, "*" for all, Wayland before X11), each with the display its variable names.
#include "desktop/toolkit.h"

#include <gtest/gtest.h>

using tavolo::desktop::DisplayEnvironment;
using tavolo::desktop::displays_tried;

TEST(NoDisplayWarning, NamesTheDisplaysOfTheBackendsTried) {
  struct Case {
    DisplayEnvironment environment;  // GDK_BACKEND, WAYLAND_DISPLAY, DISPLAY, BROADWAY_DISPLAY
    const char* named;
  };
  const Case cases[] = {
      // GDK_BACKEND unset: every backend, Wayland first.
      {{nullptr, nullptr, nullptr, nullptr}, "none named (DISPLAY and WAYLAND_DISPLAY are unset)"},
      {{nullptr, nullptr, ":4", nullptr}, ":4"},
      {{nullptr, "wl-4", nullptr, nullptr}, "wl-4"},
      {{nullptr, "wl-4", ":4", nullptr}, "wl-4 or :4"},
      {{nullptr, "", "", nullptr}, "none named (DISPLAY and WAYLAND_DISPLAY are unset)"},
      {{nullptr, nullptr, nullptr, ":8"}, ":8"},
      // One backend only: the other display is never tried, so never named.
      {{"wayland", nullptr, ":4", nullptr}, "none named (GDK_BACKEND=wayland, and WAYLAND_DISPLAY is unset)"},
      {{"x11", "wl-4", nullptr, nullptr}, "none named (GDK_BACKEND=x11, and DISPLAY is unset)"},
      {{"wayland", "wl-4", ":4", nullptr}, "wl-4 (GDK_BACKEND=wayland)"},
      {{"x11", "wl-4", ":4", nullptr}, ":4 (GDK_BACKEND=x11)"},
      {{"broadway", "wl-4", ":4", nullptr},
       "none named (GDK_BACKEND=broadway, and BROADWAY_DISPLAY is unset)"},
      // Lists, in their own order; "*" adds the backends not named yet.
      {{"x11,wayland", "wl-4", ":4", nullptr}, ":4 or wl-4 (GDK_BACKEND=x11,wayland)"},
      {{"x11,*", "wl-4", ":4", nullptr}, ":4 or wl-4 (GDK_BACKEND=x11,*)"},
      {{"*", nullptr, ":4", nullptr}, ":4 (GDK_BACKEND=*)"},
      {{"mir,wayland", nullptr, ":4", nullptr},
       "none named (GDK_BACKEND=mir,wayland, and WAYLAND_DISPLAY is unset)"},
      // Nothing GTK knows: nothing is tried.
      {{"mir", "wl-4", ":4", nullptr},
       "none (GDK_BACKEND=mir names no backend of the toolkit's: wayland, x11, broadway)"},
      {{"", "wl-4", ":4", nullptr},
       "none (GDK_BACKEND=\"\" names no backend of the toolkit's: wayland, x11, broadway)"},
  };
  for (const auto& c : cases) {
    const auto& e = c.environment;
    SCOPED_TRACE(std::string("GDK_BACKEND=") + (e.backends ? e.backends : "(unset)") + " WAYLAND_DISPLAY=" +
                 (e.wayland ? e.wayland : "(unset)") + " DISPLAY=" + (e.x11 ? e.x11 : "(unset)"));
    EXPECT_EQ(displays_tried(e), c.named);
  }
}
