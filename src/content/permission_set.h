// SPDX-License-Identifier: MIT
// The shell commands that pages may call: the build-time inventory of every command
// group's permissions, the resolved allow and deny tables, and the resolver.
// Constant after start-up; read from any thread without locking. Pure: no GTK or WebKit.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavolo::content {

// Where the calling page comes from: one of our own local pages, or anything else (remote,
// with its full address).
struct PageOrigin {
  enum class Kind { Local, Remote };
  Kind kind = Kind::Remote;
  std::string address;  // the remote page's address; empty for local pages

  static PageOrigin local() { return {Kind::Local, {}}; }
  static PageOrigin remote(std::string address) { return {Kind::Remote, std::move(address)}; }
};

// Where a grant applies: local pages, or remote pages whose address fits a glob.
struct ExecutionContext {
  PageOrigin::Kind kind = PageOrigin::Kind::Local;
  std::string remote_pattern;  // Remote only

  bool matches(const PageOrigin& origin) const;
};

struct Grant {
  ExecutionContext context;
  std::vector<std::string> window_patterns;   // shell-style globs
  std::vector<std::string> webview_patterns;  // shell-style globs
  std::optional<std::string> scope;

  bool matches_labels(std::string_view window_label, std::string_view webview_label) const;
};

// One command group's vocabulary: "allow-"/"deny-" for every command it knows, and its
// default set (the commands granted when the group's default is in force).
struct PermissionGroup {
  std::string group;                          // "window"
  std::vector<std::string> permissions;       // "allow-title", "deny-title", …
  std::vector<std::string> default_commands;  // "title", …
  std::string default_set_name() const { return "core:" + group + ":default"; }
};

using GrantTable = std::map<std::string, std::vector<Grant>, std::less<>>;

class PermissionSet {
 public:
  PermissionSet() = default;
  PermissionSet(std::vector<PermissionGroup> inventory, std::vector<std::string> core_default,
                GrantTable allowed, GrantTable denied, bool has_app_manifest)
      : inventory_(std::move(inventory)),
        core_default_(std::move(core_default)),
        allowed_(std::move(allowed)),
        denied_(std::move(denied)),
        has_app_manifest_(has_app_manifest) {}

  const std::vector<PermissionGroup>& inventory() const { return inventory_; }
  // The core group's default set: the group default sets it lists, in order.
  const std::vector<std::string>& core_default() const { return core_default_; }
  const GrantTable& allowed() const { return allowed_; }
  const GrantTable& denied() const { return denied_; }
  // Whether the application defined permissions for commands of its own.
  bool has_app_manifest() const { return has_app_manifest_; }

  // The grants that let this call through; empty means refused. A matching deny entry
  // wins over every allow entry.
  std::vector<Grant> resolve(std::string_view key, std::string_view window_label,
                             std::string_view webview_label, const PageOrigin& origin) const;

 private:
  std::vector<PermissionGroup> inventory_;
  std::vector<std::string> core_default_;
  GrantTable allowed_;
  GrantTable denied_;
  bool has_app_manifest_ = false;
};

// "bundle_type" → "bundle-type": how a command name appears in permission names.
std::string permission_name(std::string_view command);

// The set this application ships with: every group's default commands, for local pages of
// the window "main" only.
PermissionSet build_permission_set();

}  // namespace tavolo::content
