// SPDX-License-Identifier: MIT
// The two folders a process starts from: the user's home folder and the working directory.
// Read afresh on every call (GLib's g_get_home_dir() keeps its first answer for the process's life).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "base/result.h"

namespace tavolo {

// The user's home folder: HOME when it is set and not empty, else the home folder of the current
// user's password-database entry (an empty one counts as none); nullopt when neither gives one.
std::optional<std::string> home_directory();

// The same rule over given sources: the value of HOME (nullptr when unset) and the password
// database's answer, asked only when HOME gives nothing.
std::optional<std::string> home_directory_from(
    const char* home_variable, const std::function<std::optional<std::string>()>& password_home);

// The home folder of the current user's password-database entry (getpwuid_r for getuid()).
std::optional<std::string> password_database_home();

// The process's working directory, absolute, as the kernel names it. One that cannot be read
// (deleted, for one) is a failure, never "/" as g_get_current_dir() answers then.
Result<std::string> working_directory();

}  // namespace tavolo
