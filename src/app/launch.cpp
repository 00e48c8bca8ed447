// SPDX-License-Identifier: MIT
// The launch sequence, in its fixed order.
#include "app/launch.h"

#include <cstdio>
#include <cstdlib>

#include "app/context_thread.h"
#include "app/fatal_report.h"
#include "app/runtime_preparation.h"
#include "app/setup_step.h"
#include "app/start_url.h"
#include "desktop/toolkit.h"
#include "shell/builder.h"
#include "single_instance/single_instance.h"

namespace tavolo::app {
namespace {

constexpr char kCannotOpen[] = "não foi possível abrir a Tavolo: ";

std::optional<std::string> environment_value(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace

void launch(int argc, char** argv) {
  prepare_runtime();
  std::string start_url = read_start_url();

  auto builder = shell::Builder::with_shell_defaults();
  if (!builder) fatal_report("called `Result::unwrap()` on an `Err` value: " + builder.error().message);
  builder->plugin(single_instance::make_plugin());
  builder->setup([start_url = std::move(start_url)](shell::App& app) mutable {
    return run_setup_step(app, std::move(start_url));
  });

  auto context = build_context_on_construction_thread();
  if (!context) fatal_report(context.error().message);

  auto toolkit_app = desktop::init_toolkit();
  if (!toolkit_app) fatal_report("Failed to initialize gtk backend!: " + toolkit_app.error().message);
  auto app = std::move(*builder).build(std::move(*context), *toolkit_app);
  app->follow_color_scheme();

  for (std::string_view group : shell::kBuiltinCommandGroups) app->commands().add(std::string(group));
  shell::EnvironmentRecord environment{environment_value("APPIMAGE"), environment_value("APPDIR"), {}};
  for (int i = 0; i < argc; ++i) environment.argv.emplace_back(argv[i]);
  app->set_environment(std::move(environment));
  app->commands().add(std::string(shell::kChannelDataGroup));
  if (auto initialized = app->initialize_plugins(); !initialized) {
    fatal_report(kCannotOpen + initialized.error().message);
  }

  const int status = app->run([](const std::string& message) { fatal_report(message); });
  std::fflush(stdout);
  std::exit(status);
}

}  // namespace tavolo::app
