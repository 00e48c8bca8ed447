// SPDX-License-Identifier: MIT
#include "shell/shell_marker_script.h"

#include "shell/page_script_sources.h"
#include "webview/script_template.h"

namespace tavolo::shell {

// Renders a script template that takes no values; being static constexpr, it is built once, at
// compile time.
std::string shell_marker_script() {
  static constexpr webview::ScriptTemplate<0> kScript(page_script_sources::kShellMarker, {});
  return kScript.render({});
}

}  // namespace tavolo::shell
