// SPDX-License-Identifier: MIT
// Where downloads go: the DOWNLOAD entry of the XDG user-directories file
// ($XDG_CONFIG_HOME or ~/.config, then user-dirs.dirs), else the working directory,
// else "" (the bare file name, relative to the working directory).
// The parser is pure; download_directory() reads the environment and the file system.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavolo::webview {

// The XDG_DOWNLOAD_DIR value of a user-dirs.dirs text: a double-quoted absolute path or
// "$HOME/..." (expanded with `home`; an empty `home` makes such an entry unusable).
// Backslash escapes inside the quotes are honoured; trailing slashes are dropped.
std::optional<std::string> parse_user_dirs_download(std::string_view contents, std::string_view home);

// Resolved afresh for every download, so a change to user-dirs.dirs applies at once.
// A configured folder that does not exist yet is created, so downloads are not lost.
std::string download_directory();

// Where downloads go when there is no download folder, or it cannot take them: the process's
// working directory, absolute; "" when it cannot be read.
std::string working_directory();

// The same folder as it is now, creating nothing: the configured folder when it exists, else the
// working directory. For finding what earlier downloads left.
std::string existing_download_directory();

// `name` inside `folder`; "" stands for the working directory, so the name stays bare.
std::string path_in_folder(const std::string& folder, const std::string& name);

}  // namespace tavolo::webview
