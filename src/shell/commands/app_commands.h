// SPDX-License-Identifier: MIT
// The `app` command group: the application's identity from AppContext, the shell's own
// version, and the page's run-event listeners (accepted; this program sends none).
#pragma once

#include <memory>
#include <string_view>

#include "shell/commands/command_group.h"

namespace tavolo::shell::commands {

inline constexpr std::string_view kShellVersion = "1.0.0";

std::unique_ptr<CommandGroup> make_app_commands(const content::AppContext& context);

}  // namespace tavolo::shell::commands
