// SPDX-License-Identifier: MIT
// The `event` command group: pages listen for, stop listening for and emit events, kept in
// the bridge's page listeners.
#pragma once

#include <memory>

#include "shell/bridge/page_listeners.h"
#include "shell/commands/command_group.h"

namespace tavolo::shell::commands {

std::unique_ptr<CommandGroup> make_event_commands(bridge::PageListeners& listeners);

}  // namespace tavolo::shell::commands
