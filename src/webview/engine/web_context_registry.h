// SPDX-License-Identifier: MIT
// Internal to the engine module: the process-wide map from data directory (or none) to one engine
// web context, with the schemes registered on it and the labels of its views. Entries live
// for the rest of the process. Main thread only; the lock guards the map itself.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/glib_owners.h"

namespace tavolo::webview {

struct ContextEntry {
  GObjectPtr<WebKitWebContext> context;
  std::set<std::string> schemes;
  std::vector<std::string> labels;
  bool automation_allowed = false;
  GtkWidget* automation_view = nullptr;  // weak: the view automation sessions are given
};

class WebContextRegistry {
 public:
  static WebContextRegistry& instance();
  // The entry for the directory, created on first use; the label is added to it.
  ContextEntry& context_for(const std::optional<std::string>& data_dir, const std::string& label);

 private:
  std::mutex mutex_;
  std::vector<std::pair<std::optional<std::string>, std::unique_ptr<ContextEntry>>> entries_;
};

}  // namespace tavolo::webview
