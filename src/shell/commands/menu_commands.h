// SPDX-License-Identifier: MIT
// The `menu` command group: native menus made of items, check items, separators, submenus and
// predefined window actions, kept as resources of the calling page's window, shown as that
// window's menu bar or as a popup. A chosen item reaches the window's pages as the event
// webview::kMenuActivatedEvent. docs/COMMANDS.md gives the argument and answer shapes.
#pragma once

#include <memory>

#include "shell/bridge/page_listeners.h"
#include "shell/commands/command_group.h"
#include "shell/commands/window_resources.h"

namespace tavolo::shell::commands {

// The groups that share the resources keep them alive together.
std::unique_ptr<CommandGroup> make_menu_commands(std::shared_ptr<WindowResources> resources,
                                                 bridge::PageListeners& listeners);

}  // namespace tavolo::shell::commands
