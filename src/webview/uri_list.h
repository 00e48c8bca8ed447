// SPDX-License-Identifier: MIT
// The items of a dropped URI list as the paths the shell reports: "file://" removed and
// percent-escapes decoded; other schemes are only decoded. Pure.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavolo::webview {

std::string dropped_item_path(std::string_view uri);
std::vector<std::string> dropped_paths(const std::vector<std::string>& uris);

}  // namespace tavolo::webview
