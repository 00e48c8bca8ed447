// SPDX-License-Identifier: MIT
// The `window` command group: what a page may ask about its window (read from GTK on the
// main thread, in device pixels), and the setters pages are not granted, so that it is the
// gate that refuses them. Questions this platform cannot answer meaningfully give null.
// The launcher setters (`set_progress_bar`, `set_badge_count`) drive one process-wide
// launcher indicator for the package's desktop entry.
#pragma once

#include <memory>

#include "shell/commands/command_group.h"

namespace tavolo::desktop {
class LauncherIndicator;
}

namespace tavolo::shell::commands {

// The group with the process's launcher indicator (package name + ".desktop").
std::unique_ptr<CommandGroup> make_window_commands(App& app);
// The group driving the given indicator, which must outlive it (tests give a stand-in's).
std::unique_ptr<CommandGroup> make_window_commands(App& app, desktop::LauncherIndicator& launcher);

}  // namespace tavolo::shell::commands
