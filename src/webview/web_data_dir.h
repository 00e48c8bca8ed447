// SPDX-License-Identifier: MIT
// WebDataDir: where the engine keeps the user's web data (cookies, storage, caches).
// XDG_DATA_HOME when set, non-empty and absolute, else the home directory + ".local/share";
// then the application identifier as one path component. Plain C++: no engine types.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "base/result.h"

namespace tavolo::webview {

struct DataDirSources {
  std::function<const char*(const char* name)> environment;   // getenv-like
  std::function<std::optional<std::string>()> password_home;  // the user's passwd entry
};

// The process's own environment and password database.
DataDirSources system_data_dir_sources();

// nullopt when no home directory can be found either way (not an error).
std::optional<std::string> resolve_web_data_dir(const std::string& identifier,
                                                const DataDirSources& sources = system_data_dir_sources());

// Creates the directory (mode 0700: web data is the user's alone) with its missing parents
// (0777 before the umask) when reading its metadata fails; the creation error is returned as
// it is. An existing directory of ours that others could read is made 0700.
[[nodiscard]] Result<void> prepare_web_data_dir(const std::string& path);

}  // namespace tavolo::webview
