// SPDX-License-Identifier: MIT
// Suggested download name → stem, extension and collision names. Pure.
#include "webview/download_naming.h"

#include <algorithm>

namespace tavolo::webview {
namespace {

constexpr std::string_view kUnknownStem = "Unknown";

bool is_utf8_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The longest prefix of `text` of at most `max_bytes` bytes that ends between characters.
std::string_view utf8_prefix(std::string_view text, size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  size_t end = max_bytes;
  while (end > 0 && is_utf8_continuation(text[end])) --end;
  return text.substr(0, end);
}

}  // namespace

std::string DownloadName::with_counter(unsigned n, size_t max_bytes) const {
  const std::string counter = n == 0 ? std::string() : " (" + std::to_string(n) + ")";
  if (stem.size() + counter.size() + extension.size() <= max_bytes) return stem + counter + extension;

  // Too long: keep the extension whole when it leaves at least half the room to the stem,
  // else only its last part, else none; the rest of the name is cut to fit.
  std::string kept_stem = stem;
  std::string_view kept_extension = extension;
  const size_t half = max_bytes / 2;
  if (kept_extension.size() + counter.size() > half) {
    const size_t last_dot = kept_extension.rfind('.');
    kept_stem += kept_extension.substr(0, last_dot);
    kept_extension.remove_prefix(last_dot);
    if (kept_extension.size() + counter.size() > half) {
      kept_stem += kept_extension;
      kept_extension = {};
    }
  }
  const size_t used = counter.size() + kept_extension.size();
  const size_t room = max_bytes > used ? max_bytes - used : 1;
  return std::string(utf8_prefix(kept_stem, room)) + counter + std::string(kept_extension);
}

DownloadName split_suggested_name(std::string_view suggested) {
  if (std::ranges::all_of(suggested, [](char c) { return c == '.'; })) return {std::string(kUnknownStem), {}};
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
  if (name.stem.starts_with(prefix)) name.stem = kUnknownStem;
  return name;
}

}  // namespace tavolo::webview
