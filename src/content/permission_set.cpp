// SPDX-License-Identifier: MIT
// The permission set as build-time tables: the commands each group knows, which of them
// are the group's default set, and the resolver that the page-call gate consults.
#include "content/permission_set.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <span>

#include "content/main_window.h"

namespace tavolo::content {
namespace {

using Names = std::span<const std::string_view>;

// One row of the build-time tables. build_permission_set turns both lists into the inventory of
// permission names, but puts only the defaults into the grant table that resolve searches. Moving
// a command from others to defaults therefore opens it to local pages. The spans only refer to the
// constant arrays below.
struct GroupTable {
  std::string_view group;
  Names defaults;  // the group's default set, granted to local pages of "main"
  Names others;    // known to the group, never granted
};

constexpr std::string_view kPathDefaults[] = {"basename", "dirname",   "extname", "is_absolute",
                                              "join",     "normalize", "resolve", "resolve_directory"};
constexpr std::string_view kEventDefaults[] = {"emit", "emit_to", "listen", "unlisten"};
// These are mostly queries about windows and monitors. A command added here is granted at once, so
// one that changes the window belongs in the list below unless pages are meant to call it.
constexpr std::string_view kWindowDefaults[] = {
    "activity_name",      "available_monitors", "current_monitor", "cursor_position",
    "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
    "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
    "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
    "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
    "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
    "scale_factor",       "scene_identifier",   "theme",           "title"};
// These get "allow-" and "deny-" names in the inventory but no grant, so resolve returns an empty
// list for "plugin:window|set_size" with the set built here.
constexpr std::string_view kWindowOthers[] = {
    "center",         "close",        "destroy",           "hide",
    "maximize",       "minimize",     "set_always_on_top", "set_focus",
    "set_fullscreen", "set_position", "set_resizable",     "set_size",
    "set_title",      "show",         "toggle_maximize",   "unmaximize",
    "unminimize"};
constexpr std::string_view kWebviewDefaults[] = {"get_all_webviews", "internal_toggle_devtools",
                                                 "webview_position", "webview_size"};
constexpr std::string_view kWebviewOthers[] = {"set_webview_focus", "set_webview_position",
                                               "set_webview_size", "set_webview_zoom", "webview_close"};
constexpr std::string_view kAppDefaults[] = {
    "bundle_type",       "identifier",      "name",
    "register_listener", "remove_listener", "supports_multiple_windows",
    "casco_version",     "version"};
constexpr std::string_view kAppOthers[] = {"app_hide", "app_show", "default_window_icon", "set_app_theme"};
constexpr std::string_view kImageDefaults[] = {"from_bytes", "from_path", "new", "rgba", "size"};
// Command names are scoped by group: this grants "plugin:resources|close" and leaves
// "plugin:window|close" without a grant.
constexpr std::string_view kResourcesDefaults[] = {"close"};
// Some names, such as "is_enabled", "new" and "set_icon", also occur in other groups. The group is
// part of the key, so each needs its own entry in each table.
constexpr std::string_view kMenuDefaults[] = {"append",
                                              "create_default",
                                              "get",
                                              "insert",
                                              "is_checked",
                                              "is_enabled",
                                              "items",
                                              "new",
                                              "popup",
                                              "prepend",
                                              "remove",
                                              "remove_at",
                                              "set_accelerator",
                                              "set_as_app_menu",
                                              "set_as_help_menu_for_nsapp",
                                              "set_as_window_menu",
                                              "set_as_windows_menu_for_nsapp",
                                              "set_checked",
                                              "set_enabled",
                                              "set_icon",
                                              "set_text",
                                              "text"};
constexpr std::string_view kTrayDefaults[] = {"get_by_id",
                                              "new",
                                              "remove_by_id",
                                              "set_icon",
                                              "set_icon_as_template",
                                              "set_icon_with_as_template",
                                              "set_menu",
                                              "set_show_menu_on_left_click",
                                              "set_temp_dir_path",
                                              "set_title",
                                              "set_tooltip",
                                              "set_visible"};

// In the order of the core group's default set. Every command a group of the shell registers
// (src/shell/commands/builtin_groups.cpp) is listed here, or pages are refused it "not allowed
// by ACL"; the gate's unit test fails until the two agree.
constexpr GroupTable kGroups[] = {
    {"path", kPathDefaults, {}},
    {"event", kEventDefaults, {}},
    {"window", kWindowDefaults, kWindowOthers},
    {"webview", kWebviewDefaults, kWebviewOthers},
    {"app", kAppDefaults, kAppOthers},
    {"image", kImageDefaults, {}},
    {"resources", kResourcesDefaults, {}},
    {"menu", kMenuDefaults, {}},
    {"tray", kTrayDefaults, {}},
};

bool glob_matches(const std::string& pattern, std::string_view text) {
  // GLib needs a terminated string, which a view does not promise, hence the copy. The pattern
  // must cover the whole text: "main" does not match "main2", while "*" stands for any run of
  // characters, slashes included.
  const std::string subject(text);
  return g_pattern_match_simple(pattern.c_str(), subject.c_str());
}

PermissionGroup inventory_of(const GroupTable& table) {
  PermissionGroup group{std::string(table.group), {}, {}};
  // Both lists are merged and sorted in a copy, so the permission names come out in command order
  // whichever list a command is in. "set_size" yields "allow-set-size" followed by
  // "deny-set-size".
  std::vector<std::string_view> known(table.defaults.begin(), table.defaults.end());
  known.insert(known.end(), table.others.begin(), table.others.end());
  std::ranges::sort(known);
  for (const auto command : known) {
    group.permissions.push_back("allow-" + permission_name(command));
    group.permissions.push_back("deny-" + permission_name(command));
  }
  // Default commands keep their underscores and the table's order, unlike the permission names
  // above.
  for (const auto command : table.defaults) group.default_commands.emplace_back(command);
  return group;
}

}  // namespace

// Permission names use hyphens where commands use underscores: "is_absolute" becomes
// "is-absolute". Command keys keep the underscores, so the result must not be used to look up a
// grant.
std::string permission_name(std::string_view command) {
  std::string name(command);
  std::ranges::replace(name, '_', '-');
  return name;
}

// The kinds must agree before anything else is looked at. A local origin then matches whatever its
// address, and the pattern is tried only for an origin that is not local.
bool ExecutionContext::matches(const PageOrigin& origin) const {
  if (kind != origin.kind) return false;
  return kind == PageOrigin::Kind::Local || glob_matches(remote_pattern, origin.address);
}

bool Grant::matches_labels(std::string_view window_label, std::string_view webview_label) const {
  const auto fits = [](const std::vector<std::string>& patterns, std::string_view label) {
    return std::ranges::any_of(patterns, [&](const std::string& p) { return glob_matches(p, label); });
  };
  // One fitting label is enough, either the web view's or the window's. An empty pattern list fits
  // nothing, so a grant with both lists empty applies nowhere.
  return fits(webview_patterns, webview_label) || fits(window_patterns, window_label);
}

// Returns copies of the grants that cover this call; an empty list means it is not allowed. The
// key is looked up exactly as given, without wildcards.
std::vector<Grant> PermissionSet::resolve(std::string_view key, std::string_view window_label,
                                          std::string_view webview_label, const PageOrigin& origin) const {
  if (const auto denied = denied_.find(key); denied != denied_.end()) {
    // Denials come first and win over any grant. Labels are not compared here, so a denial for
    // this origin refuses the key in every window and web view.
    if (std::ranges::any_of(denied->second, [&](const Grant& g) { return g.context.matches(origin); }))
      return {};
  }
  std::vector<Grant> grants;
  if (const auto allowed = allowed_.find(key); allowed != allowed_.end()) {
    for (const auto& grant : allowed->second) {
      // Origin and label must both fit within the same grant; two grants that each meet one
      // condition do not add up.
      if (grant.context.matches(origin) && grant.matches_labels(window_label, webview_label))
        grants.push_back(grant);
    }
  }
  return grants;
}

PermissionSet build_permission_set() {
  std::vector<PermissionGroup> inventory;
  std::vector<std::string> core_default;
  GrantTable allowed;
  // Follows the order of kGroups, which thus sets the order of both the inventory and the core
  // default names.
  for (const auto& table : kGroups) {
    inventory.push_back(inventory_of(table));
    // Reads the group just pushed, so it must stay after the push.
    core_default.push_back(inventory.back().default_set_name());
    for (const auto command : table.defaults) {
      // The remote pattern can stay empty because a local context never consults it. The label has
      // no wildcard, so it fits "main" alone. For "join" in "path" the key is "plugin:path|join".
      const Grant grant{ExecutionContext{PageOrigin::Kind::Local, {}}, {kMainLabel}, {}, {}};
      // A command key as pages send it (webview/page_call_protocol.h, a layer above this one).
      allowed["plugin:" + std::string(table.group) + "|" + std::string(command)].push_back(grant);
    }
  }
  return PermissionSet(std::move(inventory), std::move(core_default), std::move(allowed), {}, false);
}

}  // namespace tavolo::content
