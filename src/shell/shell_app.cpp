// SPDX-License-Identifier: MIT
// The shell's application: window creation, the close flow, the start event and the exit.
#include "shell/shell_app.h"

#include <malloc.h>

#include <cmath>

#include "desktop/color_scheme.h"
#include "desktop/color_scheme_watch.h"
#include "desktop/window_icon.h"
#include "shell/shell_marker_script.h"
#include "shell/window_signals.h"
#include "webview/web_view.h"

namespace tavolo::shell {
namespace {

int whole_pixels(double logical) { return static_cast<int>(std::lround(logical)); }

// For a view's "destroy": which window lost it (the app outlives every window).
struct ViewOf {
  ShellApp* app;
  WindowId window;
};

void on_view_destroyed(GtkWidget*, gpointer data) {
  const auto* view = static_cast<ViewOf*>(data);
  view->app->on_web_view_destroyed(view->window);
}

}  // namespace

ShellApp::ShellApp(content::AppContext context, GtkApplication* toolkit_app,
                   std::vector<std::unique_ptr<Plugin>> plugins, SetupStep setup)
    : context_(std::move(context)),
      toolkit_app_(toolkit_app),
      plugins_(std::move(plugins)),
      setup_(std::move(setup)) {}

ShellApp::~ShellApp() {
  if (toolkit_app_) g_object_unref(toolkit_app_);
}

std::optional<WindowId> ShellApp::window_of_webview(const std::string& label) const {
  return windows_.window_of_webview(label);
}
std::optional<std::string> ShellApp::window_label(WindowId window) const { return windows_.label(window); }
std::vector<std::string> ShellApp::webview_labels(WindowId window) const {
  return windows_.webview_labels(window);
}
GtkWindow* ShellApp::gtk_window(WindowId window) const { return windows_.window(window); }
bool ShellApp::is_minimized(WindowId window) const { return windows_.minimized(window); }
std::optional<desktop::ColorScheme> ShellApp::theme(WindowId window) const { return windows_.theme(window); }

GtkWidget* ShellApp::web_view(const std::string& webview_label) const {
  return windows_.web_view_of(webview_label);
}

void ShellApp::evaluate_in_webview(const std::string& webview_label, std::string script) {
  if (GtkWidget* view = windows_.web_view_of(webview_label))
    webview::evaluate_script(view, std::move(script));
}

void ShellApp::close_window(WindowId window) {
  if (GtkWindow* gtk = windows_.window(window)) gtk_widget_destroy(GTK_WIDGET(gtk));
}

void ShellApp::return_start_up_memory() {
  if (start_up_memory_returned_) return;
  start_up_memory_returned_ = true;
  // Start-up frees about 2 MiB that the allocator keeps (the loader's work, the theme's
  // parsing, the engine's first set-up); once the first page is in, they go back to the
  // system. Once, in a later turn of the loop: no timer.
  (void)loop_.post([] { malloc_trim(0); });
}

webview::PolicyHooks ShellApp::policy_hooks(WindowId id) {
  webview::PolicyHooks hooks;
  hooks.allow_navigation = [this](const url::Url& address) {
    for (auto& plugin : plugins_) {
      if (!plugin->on_navigation(address)) return false;
    }
    return true;
  };
  hooks.on_page_load = [this, id](webview::LoadEvent event, const std::string& address) {
    if (event == webview::LoadEvent::Started && document_started_) {
      for (const auto& label : windows_.webview_labels(id)) document_started_(label);
    }
    for (auto& plugin : plugins_) plugin->on_page_load(event, address);
    if (event == webview::LoadEvent::Finished) return_start_up_memory();
  };
  hooks.on_drop = [this, id](const webview::DropEvent& drop) {
    emit(id, DragDrop{drop.phase, drop.paths, drop.x, drop.y});
    return true;  // dropped files go to the shell, not to the page
  };
  hooks.post = [this](std::function<void()> work) { (void)loop_.post(std::move(work)); };
  return hooks;
}

Result<WindowId> ShellApp::create_window(const WindowSettings& settings) {
  if (windows_.has_label(settings.label))
    return fail("a window with label `" + settings.label + "` already exists");
  GtkWidget* widget = gtk_application_window_new(toolkit_app_);
  GtkWindow* window = GTK_WINDOW(widget);
  gtk_window_set_title(window, settings.title.c_str());
  gtk_window_set_default_size(window, whole_pixels(settings.width), whole_pixels(settings.height));
  GdkGeometry hints{};
  hints.min_width = whole_pixels(settings.min_width);
  hints.min_height = whole_pixels(settings.min_height);
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(window, TRUE);
  gtk_window_set_decorated(window, TRUE);
  desktop::set_window_icon(window, context_.default_window_icon);
  const auto scheme = desktop::apply_portal_color_scheme();

  GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(window), content);
  gtk_widget_show(content);

  const WindowId id =
      windows_.add(WindowEntry{settings.label, window, nullptr, {settings.label}, false, scheme});
  connect_window_signals(*this, id, window);

  webview::WebViewOptions view;
  view.label = settings.label;
  view.start_address = settings.address;
  view.page_scripts.emplace_back(shell_marker_script());
  if (bridge_) {
    for (auto& script : bridge_->page_scripts(settings.label, settings.label))
      view.page_scripts.push_back(std::move(script));
    view.message_handler = [this](webview::SchemeRequest request, webview::SchemeResponder respond) {
      if (bridge_) bridge_->handle_call(std::move(request), std::move(respond));
    };
  }
  view.hooks = policy_hooks(id);
  auto built = webview::build_web_view(GTK_CONTAINER(content), context_, std::move(view));
  if (!built) {
    windows_.remove(id);  // the window's destruction is then no close of ours
    gtk_widget_destroy(widget);
    return std::unexpected(built.error());
  }
  windows_.set_web_view(id, *built);
  g_signal_connect_data(
      *built, "destroy", G_CALLBACK(on_view_destroyed), new ViewOf{this, id},
      [](gpointer data, GClosure*) { delete static_cast<ViewOf*>(data); }, GConnectFlags{});
  gtk_widget_show(widget);
  return id;
}

void ShellApp::emit(WindowId id, const WindowEvent& event) {
  if (!bridge_) return;
  if (auto label = windows_.label(id)) bridge_->on_window_event(*label, event);
}

void ShellApp::emit_to_all(const WindowEvent& event) {
  for (WindowId id : windows_.ids()) emit(id, event);
}

void ShellApp::on_close_requested(WindowId id) {
  const auto label = windows_.label(id);
  if (!label) return;
  // A page that listens for the close request decides itself whether the window closes.
  const bool page_decides = bridge_ && bridge_->has_close_listener(*label);
  emit(id, CloseRequested{});
  if (!page_decides) close_window(id);
}

void ShellApp::on_destroyed(WindowId id) {
  const auto label = windows_.label(id);
  if (!label) return;
  windows_.remove(id);
  if (bridge_) bridge_->on_window_event(*label, Destroyed{});
  // The exit request: nothing in this program cancels it.
  if (windows_.empty()) loop_.request_exit(0);
}

// A page that closed itself (window.close()) leaves its window empty: no page is left to
// decide about a close, and a second launch finds no view to bring back.
void ShellApp::on_web_view_destroyed(WindowId id) {
  const auto labels = windows_.webview_labels(id);
  windows_.forget_web_views(id);
  if (!bridge_) return;
  for (const auto& label : labels) bridge_->on_webview_destroyed(label);
}

void ShellApp::follow_color_scheme() {
  auto on_change = [this](desktop::ColorScheme scheme) {
    desktop::apply_color_scheme(scheme);
    for (WindowId id : windows_.ids()) windows_.set_theme(id, scheme);
    emit_to_all(ThemeChanged{scheme});
  };
  color_watch_ = desktop::ColorSchemeWatch::start(on_change);
  // Windows made before the bus answered (it was slow at launch) take the desktop's scheme now.
  if (windows_.ids().empty()) return;
  if (const auto scheme = desktop::read_portal_color_scheme()) on_change(*scheme);
}

Result<void> ShellApp::initialize_plugins() {
  for (auto& plugin : plugins_) {
    if (auto initialized = plugin->initialize(*this); !initialized) return initialized;
  }
  return {};
}

void ShellApp::cleanup_before_exit() {
  color_watch_.reset();
  bridge_.reset();
}

void ShellApp::deliver_start_event(const SetupFailure& on_setup_failure) {
  if (!setup_) return;
  SetupStep setup = std::move(*setup_);
  setup_.reset();
  if (auto done = setup(*this); !done) {
    on_setup_failure("Failed to setup app: error encountered during setup hook: " + done.error().message);
  }
}

int ShellApp::run(const SetupFailure& on_setup_failure) {
  if (!loop_.enter()) return 1;
  struct StartContext {
    ShellApp* app;
    const SetupFailure* on_setup_failure;
  } start{this, &on_setup_failure};
  // The start event is the first thing the loop delivers.
  const gulong activate =
      g_signal_connect(toolkit_app_, "activate", G_CALLBACK(+[](GApplication*, gpointer data) {
                         auto* start = static_cast<StartContext*>(data);
                         (void)start->app->loop_.post(
                             [start = *start] { start.app->deliver_start_event(*start.on_setup_failure); });
                       }),
                       &start);
  g_application_register(G_APPLICATION(toolkit_app_), nullptr, nullptr);
  g_application_activate(G_APPLICATION(toolkit_app_));
  const int status = loop_.run([] { gtk_main_iteration_do(TRUE); });
  g_signal_handler_disconnect(toolkit_app_, activate);

  // The final exit notice: plugins first, then what the shell kept for pages and windows.
  for (auto& plugin : plugins_) plugin->on_exit();
  cleanup_before_exit();
  loop_.leave();
  return status;
}

}  // namespace tavolo::shell
