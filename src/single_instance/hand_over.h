// SPDX-License-Identifier: MIT
// The second copy's side of the single-instance service: what it hands to the running
// copy (its own argument vector and working directory, as valid UTF-8) and the call that
// carries them. Main thread; blocks until the running copy or the bus answers.
#pragma once

#include <string>
#include <vector>

#include "single_instance/service_names.h"

namespace tavolo::single_instance {

// Invalid byte sequences become U+FFFD; nothing is dropped.
std::string as_valid_text(std::string_view bytes);

// This process's whole argument vector as it was given at exec, element 0 included,
// each element made valid text. Empty when it cannot be read.
std::vector<std::string> own_argument_vector();

// The working directory as valid text; empty when it cannot be determined (for example
// because it has been deleted).
std::string own_working_directory();

// Opens a fresh connection to the bus at `address` and calls ExecuteCallback on the name's
// owner with argv and cwd, waiting for any answer with no time limit of our own (the
// owner or the bus always answers). Every failure is ignored; nothing is printed.
void hand_over(const std::string& address, const ServiceNames& names, const std::vector<std::string>& argv,
               const std::string& cwd);

}  // namespace tavolo::single_instance
