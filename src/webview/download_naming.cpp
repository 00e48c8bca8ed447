// SPDX-License-Identifier: MIT
// Suggested download name → stem, extension and collision names. Pure.
#include "webview/download_naming.h"

#include <algorithm>

namespace tavolo::webview {

std::string DownloadName::with_counter(unsigned n) const {
  if (n == 0) return stem + extension;
  return stem + " (" + std::to_string(n) + ")" + extension;
}

DownloadName split_suggested_name(std::string_view suggested) {
  std::string name(suggested);
  std::ranges::replace(name, '/', '_');
  const auto dot = name.find('.');
  if (dot == std::string::npos) return {std::move(name), {}};
  return {name.substr(0, dot), name.substr(dot)};
}

DownloadName download_name_for(std::string_view suggested, std::string_view address) {
  DownloadName name = split_suggested_name(suggested);
  if (!address.starts_with("data:")) return name;
  // The media subtype: after the first "/" up to the next ",".
  const auto slash = address.find('/');
  if (slash == std::string_view::npos) return name;
  const auto comma = address.find(',', slash + 1);
  if (comma == std::string_view::npos) return name;
  std::string prefix(address.substr(slash + 1, comma - slash - 1));
  prefix += ',';
  if (name.stem.starts_with(prefix)) name.stem = "Unknown";
  return name;
}

}  // namespace tavolo::webview
