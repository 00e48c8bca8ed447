// SPDX-License-Identifier: MIT
// The `webview` command group: the views there are, and where and how large a view is
// inside its window (device pixels). Developer tools are off in this application.
#pragma once

#include <memory>

#include "shell/commands/command_group.h"

namespace tavolo::shell::commands {

std::unique_ptr<CommandGroup> make_webview_commands(App& app);

}  // namespace tavolo::shell::commands
