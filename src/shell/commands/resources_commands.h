// SPDX-License-Identifier: MIT
// The `resources` group, whose `close` releases an image or a menu of the caller's window.
#pragma once

#include <memory>

#include "shell/commands/command_group.h"
#include "shell/commands/window_resources.h"

namespace tavolo::shell::commands {

std::unique_ptr<CommandGroup> make_resources_commands(std::shared_ptr<WindowResources> resources);

}  // namespace tavolo::shell::commands
