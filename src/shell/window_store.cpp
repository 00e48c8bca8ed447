// SPDX-License-Identifier: MIT
// The open-window store.
#include "shell/window_store.h"

#include <algorithm>

namespace tavolo::shell {

// Keeps the open windows in a map from id to entry, guarded by one mutex that each method holds
// for its whole body. Look-ups hand out copies or plain pointers, never references into the map,
// and an unknown id gives an empty answer or changes nothing. Ids come from a counter that starts
// at 1 and only grows, so a late signal cannot hit a newer window.
WindowId WindowStore::add(WindowEntry entry) {
  std::scoped_lock lock(mutex_);
  const WindowId id = next_id_++;
  windows_.emplace(id, std::move(entry));
  return id;
}

void WindowStore::remove(WindowId id) {
  std::scoped_lock lock(mutex_);
  auto found = windows_.find(id);
  if (found == windows_.end()) return;
  // GObject holds the address of this field and writes null to it when the view goes. Unregister
  // before the erase, or that write would land in freed memory. A null field means there is no
  // registration left to undo.
  if (found->second.web_view) {
    g_object_remove_weak_pointer(G_OBJECT(found->second.web_view),
                                 reinterpret_cast<gpointer*>(&found->second.web_view));
  }
  windows_.erase(found);
}

bool WindowStore::empty() const {
  std::scoped_lock lock(mutex_);
  return windows_.empty();
}

bool WindowStore::has_label(const std::string& label) const {
  std::scoped_lock lock(mutex_);
  return std::ranges::any_of(windows_, [&](const auto& item) { return item.second.label == label; });
}

std::optional<WindowId> WindowStore::window_of_webview(const std::string& webview_label) const {
  std::scoped_lock lock(mutex_);
  for (const auto& [id, entry] : windows_) {
    if (std::ranges::find(entry.webview_labels, webview_label) != entry.webview_labels.end()) return id;
  }
  return std::nullopt;
}

std::optional<std::string> WindowStore::label(WindowId id) const {
  std::scoped_lock lock(mutex_);
  auto found = windows_.find(id);
  if (found == windows_.end()) return std::nullopt;
  return found->second.label;
}

std::vector<std::string> WindowStore::webview_labels(WindowId id) const {
  std::scoped_lock lock(mutex_);
  auto found = windows_.find(id);
  return found == windows_.end() ? std::vector<std::string>{} : found->second.webview_labels;
}

// A snapshot in ascending id order, which is creation order. ShellApp loops over it while calling
// methods that lock the same non-recursive mutex, so the lock must be free again by then.
std::vector<WindowId> WindowStore::ids() const {
  std::scoped_lock lock(mutex_);
  std::vector<WindowId> result;
  result.reserve(windows_.size());
  for (const auto& item : windows_) result.push_back(item.first);
  return result;
}

GtkWindow* WindowStore::window(WindowId id) const {
  std::scoped_lock lock(mutex_);
  auto found = windows_.find(id);
  return found == windows_.end() ? nullptr : found->second.window;
}

bool WindowStore::minimized(WindowId id) const {
  std::scoped_lock lock(mutex_);
  auto found = windows_.find(id);
  return found != windows_.end() && found->second.minimized;
}

std::optional<desktop::ColorScheme> WindowStore::theme(WindowId id) const {
  std::scoped_lock lock(mutex_);
  const auto found = windows_.find(id);
  return found != windows_.end() ? found->second.theme : std::nullopt;
}

void WindowStore::set_theme(WindowId id, desktop::ColorScheme theme) {
  std::scoped_lock lock(mutex_);
  if (auto found = windows_.find(id); found != windows_.end()) found->second.theme = theme;
}

void WindowStore::set_minimized(WindowId id, bool minimized) {
  std::scoped_lock lock(mutex_);
  if (auto found = windows_.find(id); found != windows_.end()) found->second.minimized = minimized;
}

void WindowStore::set_web_view(WindowId id, GtkWidget* view) {
  std::scoped_lock lock(mutex_);
  auto found = windows_.find(id);
  if (found == windows_.end()) return;
  found->second.web_view = view;
  // The registered address stays valid because std::map does not move its nodes when others are
  // added or erased.
  g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&found->second.web_view));
}

void WindowStore::forget_web_views(WindowId id) {
  std::scoped_lock lock(mutex_);
  // Only the labels go; web_view is left to its weak pointer, which remove() still unregisters if
  // it is set.
  if (auto found = windows_.find(id); found != windows_.end()) found->second.webview_labels.clear();
}

GtkWidget* WindowStore::web_view_of(const std::string& webview_label) const {
  std::scoped_lock lock(mutex_);
  for (const auto& [id, entry] : windows_) {
    // A label is listed from add() on, but the view only from set_web_view(), so a match can still
    // return null.
    if (std::ranges::find(entry.webview_labels, webview_label) != entry.webview_labels.end())
      return entry.web_view;
  }
  return nullptr;
}

}  // namespace tavolo::shell
