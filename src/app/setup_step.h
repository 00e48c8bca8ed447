// SPDX-License-Identifier: MIT
// The setup step: decides what the main window opens (the parsed StartUrl, or the offline
// page when it does not parse) and creates the window `main` with its web view.
#pragma once

#include <string>

#include "shell/app.h"

namespace tavolo::app {

// The start page for a StartUrl: the URL as parsed (whatever its scheme), else the offline page.
std::string start_page_for(const std::string& start_url);
// The main window's settings for a start page.
shell::WindowSettings main_window_settings(std::string start_page);
// Runs once from the loop's start event; consumes StartUrl.
[[nodiscard]] Result<void> run_setup_step(shell::App& app, const std::string& start_url);

}  // namespace tavolo::app
