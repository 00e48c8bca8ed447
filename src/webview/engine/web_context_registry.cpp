// SPDX-License-Identifier: MIT
// Creates the engine web contexts: persistent storage in the data directory (cookies as a
// text file), automation only when CASCO_WEBVIEW_AUTOMATION is exactly "true" for the first.
#include "webview/engine/web_context_registry.h"

#include <cstdlib>
#include <cstring>

#include "webview/engine/download_policy.h"

namespace tavolo::webview {
namespace {

// Hands out one engine web context per data directory, building it on the first request and
// returning the same entry afterwards. A new context gets its storage, automation setting and
// download policy before it joins the list. Where automation is on, the entry is also the user
// data of the automation handlers, which read the application's name, its version and the view to
// hand out from it.
struct ApplicationInfoUnref {
  void operator()(WebKitApplicationInfo* info) const { webkit_application_info_unref(info); }
};

WebKitWebContext* create_context(const std::optional<std::string>& data_dir) {
  if (!data_dir) return WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, nullptr));
  GObjectPtr<WebKitWebsiteDataManager> manager{WEBKIT_WEBSITE_DATA_MANAGER(
      g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data_dir->c_str(),
                   "base-cache-directory", data_dir->c_str(), nullptr))};
  WebKitCookieManager* cookies = webkit_website_data_manager_get_cookie_manager(manager.get());
  GMallocPtr<gchar> cookie_file{g_build_filename(data_dir->c_str(), "cookies", nullptr)};
  webkit_cookie_manager_set_persistent_storage(cookies, cookie_file.get(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_TEXT);
  // The context takes its own reference to the manager, so the local owner can drop its one on
  // return.
  return WEBKIT_WEB_CONTEXT(
      g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager.get(), nullptr));
}

// Reads the view when a session asks for it, so one set after the context was built is still
// found; with none set, the session gets null.
WebKitWebView* on_create_automation_view(WebKitAutomationSession*, gpointer entry) {
  GtkWidget* view = static_cast<ContextEntry*>(entry)->automation_view;
  return view ? WEBKIT_WEB_VIEW(view) : nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer entry) {
  std::unique_ptr<WebKitApplicationInfo, ApplicationInfoUnref> info{webkit_application_info_new()};
  const auto& registered = *static_cast<ContextEntry*>(entry);
  webkit_application_info_set_name(info.get(), registered.application_name.c_str());
  const content::SemVer& version = registered.application_version;
  webkit_application_info_set_version(info.get(), version.major, version.minor, version.patch);
  // The session keeps its own reference to the info, which the local owner releases on return.
  webkit_automation_session_set_application_info(session, info.get());
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_automation_view), entry);
}

bool automation_switch_on() {
  const char* value = std::getenv("CASCO_WEBVIEW_AUTOMATION");
  return value != nullptr && std::strcmp(value, "true") == 0;
}

}  // namespace

WebContextRegistry& WebContextRegistry::instance() {
  static auto* registry = new WebContextRegistry();  // lives for the whole process
  return *registry;
}

ContextEntry& WebContextRegistry::context_for(const std::optional<std::string>& data_dir,
                                              const content::AppContext& app) {
  for (auto& [key, entry] : entries_) {
    // Directories compare as plain text, so "/a" and "/a/" would get two contexts; no directory
    // matches only an entry made without one.
    if (key == data_dir) return *entry;
  }
  const bool registry_was_empty = entries_.empty();
  auto entry = std::make_unique<ContextEntry>();
  entry->context.reset(create_context(data_dir));
  webkit_web_context_set_automation_allowed(entry->context.get(), FALSE);
  // WebKit lets only one context in a process allow automation, so only the first entry can ask
  // for it.
  if (automation_switch_on() && registry_was_empty) {
    webkit_web_context_set_automation_allowed(entry->context.get(), TRUE);
    entry->automation_allowed = true;
    entry->application_name = app.product_name;
    entry->application_version = app.version;
    // The handler keeps this raw pointer. It stays valid because the entry is on the heap: when
    // the vector grows, only the owning pointers move.
    g_signal_connect(entry->context.get(), "automation-started", G_CALLBACK(on_automation_started),
                     entry.get());
  }
  connect_download_policy(entry->context.get());
  entries_.emplace_back(data_dir, std::move(entry));
  return *entries_.back().second;
}

}  // namespace tavolo::webview
