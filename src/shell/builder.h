// SPDX-License-Identifier: MIT
// Assembles the application before it is built: the shell's defaults (the InvokeKey and the
// page bridge rendered with "linux" and it; no commands of the application's own; no setup
// work), the plugins in registration order, and the setup step. Main thread.
#pragma once

#include <memory>
#include <vector>

#include "content/app_context.h"
#include "shell/invoke_key.h"
#include "shell/shell_app.h"

namespace tavolo::shell {

class Builder {
 public:
  // Draws the InvokeKey; fails when the random source does.
  [[nodiscard]] static Result<Builder> with_shell_defaults(const RandomSource& random = system_random_16);

  Builder& page_bridge(PageBridgeFactory factory);
  Builder& plugin(std::unique_ptr<Plugin> plugin);
  // Replaces the empty default setup.
  Builder& setup(SetupStep step);

  // The application object (the loop not started, the setup step not run), with its page
  // bridge when one was given.
  std::unique_ptr<ShellApp> build(content::AppContext context, GtkApplication* toolkit_app) &&;

 private:
  explicit Builder(BridgeDefaults defaults) : defaults_(std::move(defaults)) {}
  BridgeDefaults defaults_;
  PageBridgeFactory bridge_factory_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  SetupStep setup_ = [](App&) -> Result<void> { return {}; };
};

}  // namespace tavolo::shell
