// SPDX-License-Identifier: MIT
// The small groups: `resources`, whose `close` releases an image or a menu of the caller's
// window, and the channel-data group through which large replies would reach pages.
#pragma once

#include <memory>

#include "shell/commands/command_group.h"
#include "shell/commands/window_resources.h"

namespace tavolo::shell::commands {

std::unique_ptr<CommandGroup> make_resources_commands(std::shared_ptr<WindowResources> resources);
std::unique_ptr<CommandGroup> make_channel_data_commands();

}  // namespace tavolo::shell::commands
