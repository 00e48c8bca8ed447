// SPDX-License-Identifier: MIT
// Brings the running copy's main window back when a later launch hands over: posts
// un-minimise, then set focus, to the run loop. The handed-over argv and cwd are dropped
// unread: a second launch never opens, navigates or passes anything to the pages.
// Called on the bus worker thread; it only looks up labels and posts, never waits.
#pragma once

#include <string>
#include <vector>

namespace tavolo::shell {
class App;
}

namespace tavolo::single_instance {

// Never fails: a missing view or window, a window whose views carry other labels, and a
// run loop that has ended all end the activation silently.
void activate_main_window(shell::App& app, const std::vector<std::string>& argv, const std::string& cwd);

}  // namespace tavolo::single_instance
