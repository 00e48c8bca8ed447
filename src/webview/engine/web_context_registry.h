// SPDX-License-Identifier: MIT
// Internal to the engine module: the process-wide map from data directory (or none) to one
// engine web context, with the schemes registered on it. Entries live for the rest of the
// process. Main thread only: every view, and so every context, is built there.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/glib_owners.h"
#include "content/app_context.h"

namespace tavolo::webview {

struct ContextEntry {
  GObjectPtr<WebKitWebContext> context;
  std::set<std::string> schemes;
  bool automation_allowed = false;
  // What an automation session is told about the application: the record's name and version.
  std::string application_name;
  content::SemVer application_version;
  GtkWidget* automation_view = nullptr;  // weak: the view automation sessions are given
};

class WebContextRegistry {
 public:
  static WebContextRegistry& instance();
  // The entry for the directory, created on first use.
  ContextEntry& context_for(const std::optional<std::string>& data_dir, const content::AppContext& app);

 private:
  std::vector<std::pair<std::optional<std::string>, std::unique_ptr<ContextEntry>>> entries_;
};

}  // namespace tavolo::webview
