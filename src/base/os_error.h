// SPDX-License-Identifier: MIT
// An operating-system error number as a user reads it.
#pragma once

#include <string>

namespace tavolo {

// The system's text for `error` followed by its number: "No such file or directory (os error 2)".
// Safe on any thread.
std::string os_error_text(int error);

}  // namespace tavolo
