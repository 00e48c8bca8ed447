// SPDX-License-Identifier: MIT
// Finds and loads the engine module. Only the copy that opens a window pays for mapping the
// WebKitGTK library tree; a second launch, which hands over and exits, never loads it.
// The module is looked up relative to the running executable (/proc/self/exe), never through
// the working directory or the environment.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "webview/engine_table.h"

namespace tavolo::webview {

// Where the module may be, in order: beside the executable (the build tree), then the
// installed library folder relative to it (e.g. ../lib/tavolo).
std::vector<std::string> engine_module_candidates(std::string_view executable_dir);

// Loads the first candidate that exists (through GModule, every symbol bound at once and
// kept out of the process's global scope) and checks its table. An
// existing module that fails to load is an error naming its path; it is not skipped.
[[nodiscard]] Result<const EngineTable*> load_engine_module(const std::vector<std::string>& candidates);

// The process's engine, loaded on first call and kept for the rest of the process. While
// start_loading_engine()'s thread is loading it, waits for that load.
[[nodiscard]] Result<const EngineTable*> engine();

// Starts loading the engine on a thread of its own and returns at once, so that mapping and
// relocating the engine's library tree (about a tenth of a second) overlaps the rest of the
// launch. Only for a copy that will open a window. A load that fails, or a thread that cannot
// start, is reported by the next engine() call as if it had loaded there.
void start_loading_engine();

// The engine once it has loaded; nullptr before (no view can exist then).
const EngineTable* loaded_engine();

}  // namespace tavolo::webview
