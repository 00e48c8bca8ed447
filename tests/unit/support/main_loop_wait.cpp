// SPDX-License-Identifier: MIT
#include "support/main_loop_wait.h"

#include <glib.h>

namespace tavolo::testing {

bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  bool expired = false;
  GSource* timer = g_timeout_source_new(static_cast<guint>(limit.count()));
  g_source_set_callback(
      timer,
      [](gpointer e) -> gboolean {
        *static_cast<bool*>(e) = true;
        return G_SOURCE_REMOVE;
      },
      &expired, nullptr);
  g_source_attach(timer, nullptr);
  while (!done() && !expired) g_main_context_iteration(nullptr, TRUE);
  g_source_destroy(timer);
  g_source_unref(timer);
  return done();
}

}  // namespace tavolo::testing
