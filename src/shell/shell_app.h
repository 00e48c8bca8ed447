// SPDX-License-Identifier: MIT
// The application the shell runs: the record, the toolkit application, the window store,
// the run loop, the plugins, the page bridge and the setup step. Implements shell::App for
// plugins and command groups. Created by the Builder on the main thread; lives until exit.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "content/app_context.h"
#include "shell/app.h"
#include "shell/page_bridge.h"
#include "shell/plugin.h"
#include "shell/run_loop.h"
#include "shell/window_store.h"
#include "webview/policy_hooks.h"

namespace tavolo::desktop {
class ColorSchemeWatch;
}

namespace tavolo::shell {

// Runs once, when the loop delivers its start event; creates the windows.
using SetupStep = std::move_only_function<Result<void>(App&)>;

// What the page bridge is rendered with: the operating system's name and the InvokeKey.
struct BridgeDefaults {
  std::string os_name = "linux";
  std::string invoke_key;  // never printed or stored
};
using PageBridgeFactory = std::function<std::unique_ptr<PageBridge>(App&, const BridgeDefaults&)>;

// Captured by launch before the plugins initialise, because the launch sequence promises a
// record of the bundle variables and the argument vector; nothing validates, reports or acts
// on it, and nothing in this program reads it yet.
struct EnvironmentRecord {
  std::optional<std::string> appimage;
  std::optional<std::string> appdir;
  std::vector<std::string> argv;
};

class ShellApp final : public App {
 public:
  ShellApp(content::AppContext context, GtkApplication* toolkit_app,
           std::vector<std::unique_ptr<Plugin>> plugins, SetupStep setup);
  ~ShellApp() override;

  // App
  const content::AppContext& context() const override { return context_; }
  Result<void> post(std::function<void()> message) override { return loop_.post(std::move(message)); }
  std::optional<WindowId> window_of_webview(const std::string& label) const override;
  std::optional<std::string> window_label(WindowId window) const override;
  std::vector<std::string> webview_labels(WindowId window) const override;
  GtkWindow* gtk_window(WindowId window) const override;
  bool is_minimized(WindowId window) const override;
  std::optional<desktop::ColorScheme> theme(WindowId window) const override;
  GtkWidget* web_view(const std::string& webview_label) const override;
  void evaluate_in_webview(const std::string& webview_label, std::string script) override;
  void close_window(WindowId window) override;
  Result<WindowId> create_window(const WindowSettings& settings) override;
  void cleanup_before_exit() override;

  // Launch steps, in order.
  void set_page_bridge(std::unique_ptr<PageBridge> bridge) { bridge_ = std::move(bridge); }
  // Told the label of a view each time it commits a new document.
  void on_document_started(std::function<void(const std::string& webview_label)> listener) {
    document_started_ = std::move(listener);
  }
  void set_environment(EnvironmentRecord record) { environment_ = std::move(record); }
  const EnvironmentRecord& environment() const { return environment_; }
  [[nodiscard]] Result<void> initialize_plugins();
  // Follows the desktop's colour scheme from now on (toolkit initialisation, or later, once a
  // session bus that was slow at launch has answered; windows already open then take the
  // desktop's scheme at once).
  void follow_color_scheme();

  // Runs the loop until the last window is gone; returns the exit status (1 when the main
  // context belongs to another thread). A failing setup step goes to on_setup_failure,
  // which must end the process.
  using SetupFailure = std::function<void(const std::string& message)>;
  int run(const SetupFailure& on_setup_failure);

  // Window signal handlers (main thread).
  void on_close_requested(WindowId id);
  void on_destroyed(WindowId id);
  void on_minimized(WindowId id, bool minimized) { windows_.set_minimized(id, minimized); }
  void on_web_view_destroyed(WindowId id);
  void emit(WindowId id, const WindowEvent& event);

 private:
  void deliver_start_event(const SetupFailure& on_setup_failure);
  void emit_to_all(const WindowEvent& event);
  // The view's navigation, load, drop and posting hooks, for the window `id`.
  webview::PolicyHooks policy_hooks(WindowId id);
  // Gives the memory start-up left with the allocator back to the system, after the first
  // page has loaded; later calls do nothing.
  void return_start_up_memory();

  content::AppContext context_;
  GtkApplication* toolkit_app_;  // one reference, dropped at destruction
  std::vector<std::unique_ptr<Plugin>> plugins_;
  std::optional<SetupStep> setup_;
  std::unique_ptr<PageBridge> bridge_;
  std::function<void(const std::string&)> document_started_;
  EnvironmentRecord environment_;
  WindowStore windows_;
  std::unique_ptr<desktop::ColorSchemeWatch> color_watch_;
  bool start_up_memory_returned_ = false;  // after the first page load, once
  RunLoop loop_;  // last: destroyed first, while the data its messages touch still exists
};

}  // namespace tavolo::shell
