// SPDX-License-Identifier: MIT
// Dropped URI list → paths.
#include "webview/uri_list.h"

#include "base/percent_decoding.h"

namespace tavolo::webview {
namespace {

// An item with a broken or NUL escape is kept as it came.
std::string decoded(std::string_view text) { return percent_decode_strict(text).value_or(std::string(text)); }

}  // namespace

std::string dropped_item_path(std::string_view uri) {
  constexpr std::string_view kFileScheme = "file://";
  if (!uri.starts_with(kFileScheme)) return decoded(uri);
  std::string_view rest = uri.substr(kFileScheme.size());
  // "file://localhost/p" names the same file as "file:///p".
  if (rest.starts_with("localhost/")) rest.remove_prefix(std::string_view("localhost").size());
  return decoded(rest);
}

std::vector<std::string> dropped_paths(const std::vector<std::string>& uris) {
  std::vector<std::string> paths;
  paths.reserve(uris.size());
  for (const auto& uri : uris) paths.push_back(dropped_item_path(uri));
  return paths;
}

}  // namespace tavolo::webview
