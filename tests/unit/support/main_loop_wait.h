// SPDX-License-Identifier: MIT
// Waiting in a test for what the default main context's sources bring about.
#pragma once

#include <chrono>
#include <functional>

namespace tavolo::testing {

// Runs the default main context until `done` or the limit; returns done(). Sleeps in the
// context's poll between events (a timer source marks the limit), so it never busy-spins.
bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds limit);

}  // namespace tavolo::testing
