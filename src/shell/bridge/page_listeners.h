// SPDX-License-Identifier: MIT
// The page-side event listeners: which page (view) listens for which event and target, and
// delivery of events into those pages through a script call into the page functions.
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace tavolo::shell::bridge {

// What a listener or an emit is aimed at: everything, or whatever carries a label.
struct EventTarget {
  enum class Kind { Any, AnyLabel, Window, Webview, WebviewWindow };
  Kind kind = Kind::Any;
  std::string label;  // empty for Any
};

// From the page's form: a label text, or {kind, label}. Absent or null is Any.
[[nodiscard]] Result<EventTarget> parse_event_target(const nlohmann::json& value);

// Event names are letters, digits and "-", "/", ":", "_" only, so they stay plain text.
bool is_valid_event_name(std::string_view event);

class PageListeners {
 public:
  // Runs a script in the top frame of a view; the shell's evaluate_in_webview.
  using Evaluate = std::function<void(const std::string& webview_label, std::string script)>;
  explicit PageListeners(Evaluate evaluate) : evaluate_(std::move(evaluate)) {}

  // Returns the listener id the page uses to stop listening.
  uint64_t listen(std::string event, EventTarget target, std::string window_label, std::string webview_label,
                  uint64_t handler);
  // Only the view that registered a listener can remove it.
  void unlisten(std::string_view event, uint64_t id, std::string_view webview_label);

  // To every listener of the event, whatever its target.
  void emit(std::string_view event, const nlohmann::json& payload);
  // To the listeners whose target fits: same label, or aimed at everything.
  void emit_to(const EventTarget& target, std::string_view event, const nlohmann::json& payload);

  // Whether a page listens for this event aimed at the window (as a window or as a window
  // together with its view).
  bool listens_on_window(std::string_view event, std::string_view window_label) const;
  // A window or view went away, or a view started a new document: its listeners go too.
  void forget_window(std::string_view window_label);
  void forget_webview(std::string_view webview_label);

 private:
  struct Listener {
    uint64_t id;
    std::string event;
    EventTarget target;
    std::string window_label;  // where the listening page lives
    std::string webview_label;
    uint64_t handler;  // the page's own handler number
  };
  void deliver(const Listener& listener, const nlohmann::json& payload);

  Evaluate evaluate_;
  std::vector<Listener> listeners_;
  uint64_t next_id_ = 1;
};

}  // namespace tavolo::shell::bridge
