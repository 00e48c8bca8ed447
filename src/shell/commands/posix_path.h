// SPDX-License-Identifier: MIT
// POSIX path text operations for the `path` command group: pure string work, no file
// system access ("/" is the only separator; "." and ".." are resolved lexically).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tavolo::shell::commands::posix_path {

bool is_absolute(std::string_view path);
// Collapses repeated "/", drops ".", folds ".." lexically; keeps a trailing "/"; "" → ".".
std::string normalize(std::string_view path);
// Joins the non-empty parts with "/" and normalizes; no parts → ".".
std::string join(std::span<const std::string> parts);
// Resolves right to left until a part is absolute, then against the working directory;
// the result is normalized, absolute and has no trailing "/" (except "/").
std::string resolve(std::span<const std::string> parts, std::string_view working_directory);
std::string dirname(std::string_view path);
// The last part without trailing "/"; `suffix` is cut when the name ends with it and is longer.
std::string basename(std::string_view path, std::optional<std::string_view> suffix = std::nullopt);
// From the last "." of the base name, unless that "." starts the name; "" when none.
std::string extname(std::string_view path);

}  // namespace tavolo::shell::commands::posix_path
