// SPDX-License-Identifier: MIT
// The groups this application can only partly honour: `resources` (no command of this
// shell hands out resources, so there is nothing to close), `image` and `menu` (no images
// or native menus are kept for pages: every command answers that it is not found), and
// the channel-data group through which large replies would reach pages.
#pragma once

#include <memory>

#include "shell/commands/command_group.h"

namespace tavolo::shell::commands {

std::unique_ptr<CommandGroup> make_resources_commands();
std::unique_ptr<CommandGroup> make_image_commands();
std::unique_ptr<CommandGroup> make_menu_commands();
std::unique_ptr<CommandGroup> make_channel_data_commands();

}  // namespace tavolo::shell::commands
