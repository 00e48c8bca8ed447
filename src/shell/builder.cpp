// SPDX-License-Identifier: MIT
// The application builder.
#include "shell/builder.h"

namespace tavolo::shell {

// Collects the parts of the application, then creates it: the setters store one part each and
// return the builder for chaining, and build moves the plugins and the setup step out, so a
// builder is used once.
Result<Builder> Builder::with_shell_defaults(const RandomSource& random) {
  auto key = TAVOLO_TRY(make_invoke_key(random));
  return Builder(BridgeDefaults{"linux", std::move(key)});
}

Builder& Builder::page_bridge(PageBridgeFactory factory) {
  bridge_factory_ = std::move(factory);
  return *this;
}

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

Builder& Builder::setup(SetupStep step) {
  setup_ = std::move(step);
  return *this;
}

std::unique_ptr<ShellApp> Builder::build(content::AppContext context, GtkApplication* toolkit_app) && {
  auto app =
      std::make_unique<ShellApp>(std::move(context), toolkit_app, std::move(plugins_), std::move(setup_));
  // The factory takes the finished application by reference, so it runs last.
  if (bridge_factory_) app->set_page_bridge(bridge_factory_(*app, defaults_));
  return app;
}

}  // namespace tavolo::shell
