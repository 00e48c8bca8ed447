// SPDX-License-Identifier: MIT
// The `path` command group: POSIX path text operations, resolved against the process's
// working directory, and the user's standard directories.
#pragma once

#include <memory>

#include "shell/commands/command_group.h"

namespace tavolo::shell::commands {

std::unique_ptr<CommandGroup> make_path_commands(const content::AppContext& context);

}  // namespace tavolo::shell::commands
