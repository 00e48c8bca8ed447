// SPDX-License-Identifier: MIT
// The script (page_scripts/shell_marker.js) that tells every page it runs in the shell:
// `window.isCasco`, read-only and true. Pure text.
#pragma once

#include <string>

namespace tavolo::shell {

std::string shell_marker_script();

}  // namespace tavolo::shell
