// SPDX-License-Identifier: MIT
// The construction thread.
#include "app/context_thread.h"

#include <optional>

#include "app/fatal_report.h"
#include "base/own_thread.h"

namespace tavolo::app {

Result<content::AppContext> build_context_on_construction_thread() {
  std::optional<content::AppContext> built;
  auto thread = OwnThread::start("construction",
                                 [&built] {
                                   auto made = content::build_app_context();
                                   if (!made) fatal_report(kCannotOpen + made.error().message);
                                   built.emplace(std::move(*made));
                                 },
                                 {.stack_size = kConstructionStackSize});
  if (!thread) return fail("unable to create thread with 8MiB stack: " + thread.error().message);
  thread->join();
  if (!built) return fail("the construction thread built no record");  // it reports its own failures
  return std::move(*built);
}

}  // namespace tavolo::app
