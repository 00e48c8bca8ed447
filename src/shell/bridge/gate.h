// SPDX-License-Identifier: MIT
// The permission gate for one page call that carried the right call key: classify the
// page, resolve its grants, then refuse with the refusal text or name the group and command
// to dispatch to. Pure: the groups are looked up through the caller.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "content/permission_set.h"
#include "shell/commands/command_group.h"

namespace tavolo::shell::bridge {

// Local: one of our own pages (content::is_local_page); everything else, an address that
// does not parse included, is remote with its address.
content::PageOrigin classify_page(std::string_view page_address);

struct GateCall {
  std::string_view key;
  std::string_view window_label;
  std::string_view webview_label;
  std::string_view page_address;
  // Made with the key that only non-local pages are given: remote, whatever the view's
  // address says (it may already be that of a local page being loaded).
  bool remote_key = false;
};

struct Dispatch {
  commands::CommandGroup* group;
  std::string command;
};
struct Refusal {
  std::string text;
};
using GateDecision = std::variant<Dispatch, Refusal>;

using GroupLookup = std::function<commands::CommandGroup*(std::string_view group)>;

GateDecision decide(const content::PermissionSet& permissions, const GroupLookup& groups,
                    const GateCall& call);

}  // namespace tavolo::shell::bridge
