// SPDX-License-Identifier: MIT
// The activation of the running copy: two window operations posted in order.
#include "single_instance/activation.h"

#include <algorithm>

#include "content/main_window.h"
#include "shell/app.h"

namespace tavolo::single_instance {

void activate_main_window(shell::App& app, const std::vector<std::string>& /*argv*/,
                          const std::string& /*cwd*/) {
  const auto window = app.window_of_webview(content::kMainLabel);
  if (!window) return;  // still starting, or already closed: nothing is remembered
  const auto label = app.window_label(*window);
  if (!label) return;
  const auto views = app.webview_labels(*window);
  if (!std::ranges::all_of(views, [&](const std::string& view) { return view == *label; })) return;

  shell::App* const shell = &app;
  const shell::WindowId id = *window;
  // Issued whether or not the window is minimised; on a shown window it changes nothing.
  (void)app.post([shell, id] {
    if (GtkWindow* gtk = shell->gtk_window(id)) gtk_window_deiconify(gtk);
  });
  // Decided by the minimised state the window system last reported: right after a
  // de-iconify request it still says minimised, and the window manager's restore wins.
  (void)app.post([shell, id] {
    GtkWindow* gtk = shell->gtk_window(id);
    if (!gtk || shell->is_minimized(id) || !gtk_widget_get_visible(GTK_WIDGET(gtk))) return;
    gtk_window_present_with_time(gtk, GDK_CURRENT_TIME);
  });
}

}  // namespace tavolo::single_instance
