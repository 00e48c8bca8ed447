// SPDX-License-Identifier: MIT
#include "shell/bridge/gate.h"

#include <optional>

#include "content/local_page_address.h"
#include "webview/page_call_protocol.h"

namespace tavolo::shell::bridge {
namespace {

// Both parts are views into the key that was split, valid only as long as that key.
struct GroupCommand {
  std::string_view group;
  std::string_view command;
};

// A command key with both parts non-empty.
std::optional<GroupCommand> split_group_command(std::string_view key) {
  if (!key.starts_with(webview::kCommandKeyPrefix)) return std::nullopt;
  key.remove_prefix(webview::kCommandKeyPrefix.size());
  const size_t bar = key.find(webview::kCommandKeySeparator);
  // Splits at the first separator, so "plugin:window|title" gives window and title, and a further
  // bar would belong to the command. "plugin:window|" has an empty part and is no group command.
  if (bar == std::string_view::npos || bar == 0 || bar + 1 == key.size()) return std::nullopt;
  return GroupCommand{key.substr(0, bar), key.substr(bar + 1)};
}

}  // namespace

content::PageOrigin classify_page(std::string_view page_address) {
  return content::is_local_page(page_address) ? content::PageOrigin::local()
                                              : content::PageOrigin::remote(std::string(page_address));
}

GateDecision decide(const content::PermissionSet& permissions, const GroupLookup& groups,
                    const GateCall& call) {
  // A call marked with remote_key counts as remote even when its page address is a local one.
  const auto origin = call.remote_key ? content::PageOrigin::remote(std::string(call.page_address))
                                      : classify_page(call.page_address);
  const auto group_command = split_group_command(call.key);
  // The channel-data command skips the grants, not the caller: only a view of one of our
  // windows has channels.
  if (call.key == webview::kChannelDataKey && call.window_label.empty())
    return Refusal{"Command " + std::string(call.key) + " not allowed by ACL"};
  // Left unchecked, besides channel data, is a plain key from a local page when the application
  // has no manifest; it ends as "not found" below.
  const bool checked =
      call.key != webview::kChannelDataKey &&
      (group_command || origin.kind == content::PageOrigin::Kind::Remote || permissions.has_app_manifest());
  // An empty result means that no grant covers this command, window, view and origin together.
  // Refusing before the group look-up keeps a caller without a grant from learning whether the
  // command exists.
  if (checked && permissions.resolve(call.key, call.window_label, call.webview_label, origin).empty())
    return Refusal{"Command " + std::string(call.key) + " not allowed by ACL"};

  // The application has no commands of its own.
  if (!group_command) return Refusal{"Command " + std::string(call.key) + " not found"};
  auto* group = groups(group_command->group);
  if (group == nullptr) return Refusal{"plugin " + std::string(group_command->group) + " not found"};
  if (!group->handles(group_command->command))
    return Refusal{"Command " + std::string(group_command->command) + " not found"};
  // The command is copied because the split parts only point into the call's key.
  return Dispatch{group, std::string(group_command->command)};
}

}  // namespace tavolo::shell::bridge
