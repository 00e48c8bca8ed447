// SPDX-License-Identifier: MIT
// Builds AppContext on a construction thread with an 8 MiB stack while the main thread waits.
// A stack of a fixed size, so how deep the construction may go never depends on the limit
// that `ulimit -s` or a service manager leaves the main thread; the main thread waits, so
// the record arrives complete and is read without locks from then on.
#pragma once

#include "base/result.h"
#include "content/app_context.h"

namespace tavolo::app {

inline constexpr size_t kConstructionStackSize = 8388608;

// Fails with "unable to create thread with 8MiB stack: <error>" when the thread cannot start.
// A failure inside the construction is reported by that thread itself (fatal report).
[[nodiscard]] Result<content::AppContext> build_context_on_construction_thread();

}  // namespace tavolo::app
