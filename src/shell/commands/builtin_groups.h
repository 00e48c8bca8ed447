// SPDX-License-Identifier: MIT
// The shell's built-in command groups, in their registration order: path, event, window,
// webview, app, resources, image, menu. The channel-data group is registered after them.
// Each command is also listed in content/permission_set.cpp (granted or not), without which
// every call of it is refused; the gate's unit test checks that the two agree.
#pragma once

#include <memory>
#include <vector>

#include "shell/bridge/page_listeners.h"
#include "shell/commands/command_group.h"

namespace tavolo::shell::commands {

std::vector<std::unique_ptr<CommandGroup>> make_builtin_command_groups(App& app,
                                                                       bridge::PageListeners& listeners);

}  // namespace tavolo::shell::commands
