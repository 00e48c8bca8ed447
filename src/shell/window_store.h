// SPDX-License-Identifier: MIT
// The open-window store: each window of this process by identity, with its label, its web
// views' labels and the minimised state the window system last reported. Look-ups by label
// may come from any thread and hold the lock only for the look-up; the GtkWindow pointers are
// only dereferenced on the main thread.
#pragma once

#include <gtk/gtk.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/app.h"
#include "shell/window_event.h"

namespace tavolo::shell {

struct WindowEntry {
  std::string label;
  GtkWindow* window = nullptr;    // main thread only
  GtkWidget* web_view = nullptr;  // weak: cleared when a page closes its view
  std::vector<std::string> webview_labels;
  bool minimized = false;
  std::optional<desktop::ColorScheme> theme;  // nullopt: the desktop portal gave no answer
};

class WindowStore {
 public:
  WindowId add(WindowEntry entry);
  void remove(WindowId id);
  bool empty() const;
  bool has_label(const std::string& label) const;

  std::optional<WindowId> window_of_webview(const std::string& webview_label) const;
  std::optional<std::string> label(WindowId id) const;
  std::vector<std::string> webview_labels(WindowId id) const;
  std::vector<WindowId> ids() const;

  // Main thread only.
  GtkWindow* window(WindowId id) const;
  bool minimized(WindowId id) const;
  void set_minimized(WindowId id, bool minimized);
  std::optional<desktop::ColorScheme> theme(WindowId id) const;
  void set_theme(WindowId id, desktop::ColorScheme theme);
  void set_web_view(WindowId id, GtkWidget* view);  // records a weak pointer
  // The window's views are gone; the window itself stays, holding none.
  void forget_web_views(WindowId id);
  GtkWidget* web_view_of(const std::string& webview_label) const;

 private:
  mutable std::mutex mutex_;
  std::map<WindowId, WindowEntry> windows_;
  WindowId next_id_ = 1;
};

}  // namespace tavolo::shell
