// SPDX-License-Identifier: MIT
// The single-instance plugin of the shell ("single-instance"): at initialisation the first
// copy claims the session-bus name and serves hand-overs on a bus worker thread; a later
// copy hands its argument vector and working directory to the first and ends the process
// with status 0, printing nothing; without a usable bus the program runs on alone. A first
// copy that does not answer the hand-over in time makes initialisation fail, which the
// launch turns into its fatal report. At the final exit notice the first copy gives the
// name back.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/plugin.h"
#include "single_instance/early_claim.h"
#include "single_instance/hand_over.h"

namespace tavolo::shell {
class App;
}

namespace tavolo::single_instance {

struct PluginOptions {
  // Runs on the bus worker thread for each hand-over received; must only post and return.
  // By default it brings the window `main` back (activation.h).
  std::function<void(shell::App&, std::vector<std::string> argv, std::string cwd)> on_activation;
  // What a second copy hands over; by default this process's own vector and directory.
  std::function<std::vector<std::string>()> argument_vector;
  std::function<std::string()> working_directory;
  // How long a second copy waits for the first copy's answer (tests shorten it).
  std::chrono::milliseconds hand_over_limit = kHandOverLimit;
  // A claim the launch started before the toolkit (early_claim.h); initialisation takes its
  // outcome instead of claiming. Without one, or when it did not start, it claims itself.
  std::shared_ptr<EarlyClaim> early_claim;
  // Main thread: the name became this copy's only after the bus, slow at launch, answered
  // late; the launch takes up the rest of the bus (the shared connection, the theme) here.
  std::function<void()> on_bus_answered_late;
};

std::unique_ptr<shell::Plugin> make_plugin(PluginOptions options = {});

}  // namespace tavolo::single_instance
