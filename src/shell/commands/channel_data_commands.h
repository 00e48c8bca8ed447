// SPDX-License-Identifier: MIT
// The channel-data group, through which large replies would reach pages.
#pragma once

#include <memory>

#include "shell/commands/command_group.h"

namespace tavolo::shell::commands {

std::unique_ptr<CommandGroup> make_channel_data_commands();

}  // namespace tavolo::shell::commands
