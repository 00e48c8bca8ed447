// SPDX-License-Identifier: MIT
// A launch of the single-instance plugin alone, for tests that need a real second process:
// it hands over and ends with status 0, or returns from initialisation and ends with 3
// (it runs on as the owner or without the bus). When SECOND_COPY_CLEANUP_MARK is set, the
// shell's exit clean-up writes that file.
#include <glib.h>

#include "fake_app.h"
#include "single_instance/single_instance.h"

int main() {
  tavolo::testing::FakeApp app("a.b-c");
  app.on_cleanup = [] {
    if (const char* mark = g_getenv("SECOND_COPY_CLEANUP_MARK")) g_file_set_contents(mark, "", 0, nullptr);
  };
  auto plugin = tavolo::single_instance::make_plugin();
  const auto initialized = plugin->initialize(app);
  return initialized ? 3 : 4;
}
