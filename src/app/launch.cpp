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
#include "desktop/session_bus.h"
#include "desktop/toolkit.h"
#include "shell/bridge/shell_page_bridge.h"
#include "shell/builder.h"
#include "single_instance/single_instance.h"
#include "webview/engine_module.h"

namespace tavolo::app {
namespace {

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
  shell::bridge::ShellPageBridge* bridge = nullptr;
  builder->page_bridge([&bridge](shell::App& app, const shell::BridgeDefaults& defaults) {
    auto made = shell::bridge::make_page_bridge(app, defaults.os_name, defaults.invoke_key);
    bridge = made.get();
    return std::unique_ptr<shell::PageBridge>(std::move(made));
  });
  auto early_claim = std::make_shared<single_instance::EarlyClaim>();
  // Launch never returns, so the references below stay good.
  desktop::SessionBus session_bus;
  shell::ShellApp* running = nullptr;
  single_instance::PluginOptions single_instance_options;
  single_instance_options.early_claim = early_claim;
  // A bus that missed the limit at launch and has answered since was slow, not stopped: the
  // process tree gets it back, and the theme follows the desktop from now on.
  single_instance_options.on_bus_answered_late = [&session_bus, &running] {
    if (session_bus.take_up_late() && running) running->follow_color_scheme();
  };
  builder->plugin(single_instance::make_plugin(std::move(single_instance_options)));
  builder->setup(
      [start_url = std::move(start_url)](shell::App& app) { return run_setup_step(app, start_url); });

  auto context = build_context_on_construction_thread();
  if (!context) fatal_report(context.error().message);

  // The bus name request goes out while the toolkit starts; the single-instance check below
  // acts on its answer, so a second copy still hands over only once the toolkit is up. The
  // bus's owner settles what the claim found first (session_bus.h: the shared connection and
  // the accessibility bus when the name is ours, the bus given up for the process tree when it
  // misses the limit). A copy that will open the window then starts loading the engine, and
  // the engine's libraries are mapped while the toolkit, the theme watch and the window go
  // ahead. The settings backend comes first: the window needs its module, whose load would
  // otherwise wait for the whole engine (the loader's lock is held for a library tree's whole
  // load).
  early_claim->start(
      context->identifier, session_bus.address(),
      [&session_bus](desktop::BusState found, bool name_is_ours) { session_bus.settle(found, name_is_ours); },
      [] {
        desktop::load_settings_backend();
        webview::start_loading_engine();
      });
  // The toolkit's start-up asks the session bus for the accessibility bus (25 s without an
  // answer), so it waits until the bus's state is known: answering, slow (given up), or none.
  // Milliseconds on a live bus, a few seconds on a stopped one.
  early_claim->wait_for_bus();

  auto toolkit_app = desktop::init_toolkit();
  if (!toolkit_app) fatal_report("Failed to initialize gtk backend!: " + toolkit_app.error().message);
  auto app = std::move(*builder).build(std::move(*context), *toolkit_app);
  running = app.get();
  // A new document starts without the listeners of the one before.
  app->on_document_started([bridge](const std::string& label) { bridge->on_document_started(label); });

  // The command groups (path, event, window, webview, app, resources, image, menu) and the
  // channel-data group were registered, in that order, with the page bridge.
  shell::EnvironmentRecord environment{environment_value("APPIMAGE"), environment_value("APPDIR"), {}};
  for (int i = 0; i < argc; ++i) environment.argv.emplace_back(argv[i]);
  app->set_environment(std::move(environment));
  if (auto initialized = app->initialize_plugins(); !initialized) {
    fatal_report(kCannotOpen + initialized.error().message);
  }
  // The theme watch comes after the hand-over, which does not need it; it still starts before
  // the window reads the theme, so no change is missed. Where the claim did not take the shared
  // connection (no claim thread, no bus at the claim), it is taken here; a bus given up keeps
  // it off. It is never released, since launch does not return.
  app->follow_color_scheme();
  if (session_bus.state() != desktop::BusState::Slow) session_bus.hold_shared_connection();

  const int status = app->run([](const std::string& message) { fatal_report(message); });
  std::fflush(stdout);
  std::exit(status);
}

}  // namespace tavolo::app
