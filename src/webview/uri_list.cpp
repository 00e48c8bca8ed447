// SPDX-License-Identifier: MIT
// Dropped URI list → paths.
#include "webview/uri_list.h"

#include <glib.h>

#include "base/glib_owners.h"

namespace tavolo::webview {
namespace {

// Decodes %XX escapes; an item with a broken or NUL escape is kept as it came.
std::string percent_decode(std::string_view text) {
  const std::string owned(text);
  GMallocPtr<char> decoded(g_uri_unescape_string(owned.c_str(), nullptr));
  return decoded ? std::string(decoded.get()) : owned;
}

}  // namespace

std::string dropped_item_path(std::string_view uri) {
  constexpr std::string_view kFileScheme = "file://";
  if (!uri.starts_with(kFileScheme)) return percent_decode(uri);
  std::string_view rest = uri.substr(kFileScheme.size());
  // "file://localhost/p" names the same file as "file:///p".
  if (rest.starts_with("localhost/")) rest.remove_prefix(std::string_view("localhost").size());
  return percent_decode(rest);
}

std::vector<std::string> dropped_paths(const std::vector<std::string>& uris) {
  std::vector<std::string> paths;
  paths.reserve(uris.size());
  for (const auto& uri : uris) paths.push_back(dropped_item_path(uri));
  return paths;
}

}  // namespace tavolo::webview
