// SPDX-License-Identifier: MIT
// The `window` command group: what a page may ask about its window (read from GTK on the
// main thread, in device pixels), and the setters pages are not granted, so that it is the
// gate that refuses them. Questions this platform cannot answer meaningfully give null.
#pragma once

#include <memory>

#include "shell/commands/command_group.h"

namespace tavolo::shell::commands {

std::unique_ptr<CommandGroup> make_window_commands(App& app);

// {name, size, position, scaleFactor, workArea} of a monitor, in device pixels.
Json monitor_json(GdkMonitor* monitor);

}  // namespace tavolo::shell::commands
