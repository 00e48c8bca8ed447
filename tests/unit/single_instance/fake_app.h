// SPDX-License-Identifier: MIT
// A shell::App without windows of its own: records posts and answers label look-ups from
// a table the test fills. gtk_window() is always nullptr (no display in unit tests).
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "shell/app.h"

namespace tavolo::testing {

// Stands in for the application, so that code which looks up windows and posts work can run
// without a main loop. Each look-up reads its own map, which lets a test describe tables that
// disagree, such as a view whose window has no label. post() only queues a message; a test that
// wants its effect runs the entries of posted itself.
class FakeApp : public shell::App {
 public:
  explicit FakeApp(std::string identifier = "a.b-c") { context_.identifier = std::move(identifier); }

  const content::AppContext& context() const override { return context_; }

  Result<void> post(std::function<void()> message) override {
    std::scoped_lock lock(mutex_);
    // Counted before the loop_ended check, so refused posts show too: two posts after the loop
    // ended leave post_attempts at 2 and posted empty.
    ++post_attempts;
    if (loop_ended) return fail("the run loop has ended");
    posted.push_back(std::move(message));
    return {};
  }

  std::optional<shell::WindowId> window_of_webview(const std::string& label) const override {
    const auto found = window_by_view.find(label);
    return found == window_by_view.end() ? std::nullopt : std::optional(found->second);
  }
  std::optional<std::string> window_label(shell::WindowId window) const override {
    const auto found = window_labels.find(window);
    return found == window_labels.end() ? std::nullopt : std::optional(found->second);
  }
  std::vector<std::string> webview_labels(shell::WindowId window) const override {
    const auto found = views_of_window.find(window);
    return found == views_of_window.end() ? std::vector<std::string>{} : found->second;
  }
  GtkWindow* gtk_window(shell::WindowId) const override { return nullptr; }
  bool is_minimized(shell::WindowId) const override { return false; }
  void evaluate_in_webview(const std::string&, std::string) override {}
  void close_window(shell::WindowId) override {}
  void cleanup_before_exit() override {
    // Calling an empty std::function throws, and a test need not set on_cleanup.
    if (on_cleanup) on_cleanup();
  }

  // The window table, filled before the test runs.
  std::map<std::string, shell::WindowId> window_by_view;
  std::map<shell::WindowId, std::string> window_labels;
  std::map<shell::WindowId, std::vector<std::string>> views_of_window;

  bool loop_ended = false;
  std::function<void()> on_cleanup;

  // post() holds this while it changes post_attempts and posted, so posts may come from several
  // threads. The look-ups take no lock.
  std::mutex mutex_;
  int post_attempts = 0;
  std::vector<std::function<void()>> posted;

 private:
  content::AppContext context_;
};

}  // namespace tavolo::testing
