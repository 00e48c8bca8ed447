// SPDX-License-Identifier: MIT
// The application handle the shell gives to the setup step, plugins and command groups.
// Thread rules: context(), post() and the look-ups by label may be called from any thread
// (the look-ups take the window store's lock only for the look-up); everything that
// returns or touches a GtkWindow is main-thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "base/result.h"
#include "content/app_context.h"
#include "shell/window_event.h"

namespace tavolo::shell {

using WindowId = unsigned;  // stable for the life of a window; never reused

// A window with one web view labelled like the window. Sizes are logical pixels, rounded to
// the nearest whole pixel (halves away from zero) when the toolkit window is made.
struct WindowSettings {
  std::string label;
  std::string title;
  double width = 800;
  double height = 600;
  double min_width = 0;
  double min_height = 0;
  std::string address;  // the web view's start address
};

class App {
 public:
  virtual ~App() = default;
  virtual const content::AppContext& context() const = 0;

  // Any thread. The message is queued in arrival order and runs in a later turn of the loop,
  // also when the main thread posts it. Fails when the loop has ended.
  [[nodiscard]] virtual Result<void> post(std::function<void()> message) = 0;

  // Any thread.
  virtual std::optional<WindowId> window_of_webview(const std::string& webview_label) const = 0;
  virtual std::optional<std::string> window_label(WindowId window) const = 0;
  virtual std::vector<std::string> webview_labels(WindowId window) const = 0;

  // Main thread only. nullptr once the window is gone.
  virtual GtkWindow* gtk_window(WindowId window) const = 0;
  // The minimised state the window system last reported ("window-state-event").
  virtual bool is_minimized(WindowId window) const = 0;
  // The window's current theme: read from the desktop portal when the window was made, then
  // following the desktop's changes. nullopt while the portal has given no answer. (Not pure,
  // so test doubles of App need not provide it.)
  virtual std::optional<desktop::ColorScheme> theme(WindowId /*window*/) const { return std::nullopt; }

  // Main thread only. The view widget with this label; nullptr when there is none or it is
  // gone. (Not pure, so test doubles of App need not provide it.)
  virtual GtkWidget* web_view(const std::string& /*webview_label*/) const { return nullptr; }
  // Main thread only. Runs a script in the view's top frame; scripts asked for before the
  // first load commits are queued and run in order at the commit.
  virtual void evaluate_in_webview(const std::string& webview_label, std::string script) = 0;
  // Main thread only. Destroys the window and its views (no close request involved).
  virtual void close_window(WindowId window) = 0;
  // Main thread only. Creates, shows and stores the window with its web view, which has been
  // told to load the address when this returns. Fails when the label is taken or the view
  // cannot be built. (Not pure, so test doubles of App need not provide it.)
  [[nodiscard]] virtual Result<WindowId> create_window(const WindowSettings& /*settings*/) {
    return fail("this application handle cannot create windows");
  }

  // Releases what the shell holds, for a process that ends before the loop runs.
  virtual void cleanup_before_exit() = 0;
};

}  // namespace tavolo::shell
