// SPDX-License-Identifier: MIT
#include "shell/commands/posix_path.h"

#include <vector>

namespace tavolo::shell::commands::posix_path {
namespace {

// Works on slash-separated paths as text, with normalize() as the common last step of join() and
// resolve(), and extname() built on basename(). The trimming helper stops at one character, so the
// root "/" survives wherever it is used.
std::string_view trim_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

}  // namespace

bool is_absolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::string normalize(std::string_view path) {
  if (path.empty()) return ".";
  const bool absolute = is_absolute(path);
  const bool trailing = path.back() == '/';
  std::vector<std::string_view> kept;
  size_t start = 0;
  // Running up to and including the size handles the last part; the end then moves past the size
  // and stops the loop.
  while (start <= path.size()) {
    const size_t end = std::min(path.find('/', start), path.size());
    const std::string_view part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // Only a real name can be cancelled: "a/../../b" drops "a", keeps the second ".." and gives
      // "../b".
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!absolute) {
        kept.push_back(part);  // a relative path keeps leading ".."; "/.." is "/"
      }
      continue;
    }
    kept.push_back(part);
  }
  std::string out = absolute ? "/" : "";
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += '/';
    out += kept[i];
  }
  // Everything cancelled out: "a/.." gives "." and "a/../" gives "./".
  if (out.empty()) return absolute ? "/" : (trailing ? "./" : ".");
  if (trailing && out != "/") out += '/';
  return out;
}

std::string join(std::span<const std::string> parts) {
  std::string joined;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  return normalize(joined);
}

std::string resolve(std::span<const std::string> parts, std::string_view working_directory) {
  std::string resolved;
  // Parts are put in front until the text is absolute: "/a", "b", "../c" grows to "/a/b/../c",
  // which normalizes to "/a/c".
  for (auto it = parts.rbegin(); it != parts.rend() && !is_absolute(resolved); ++it) {
    if (it->empty()) continue;
    if (!resolved.empty()) resolved.insert(0, 1, '/');
    resolved.insert(0, *it);
  }
  // With no usable parts this is the working directory plus "/", trimmed again below.
  if (!is_absolute(resolved)) resolved = std::string(working_directory) + "/" + resolved;
  return std::string(trim_trailing_slashes(normalize(resolved)));
}

std::string dirname(std::string_view path) {
  if (path.empty()) return ".";
  path = trim_trailing_slashes(path);
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // A slash at index 0 is kept, so "/a" gives "/"; trimming again turns "a//b" into "a".
  return std::string(trim_trailing_slashes(path.substr(0, slash == 0 ? 1 : slash)));
}

std::string basename(std::string_view path, std::optional<std::string_view> suffix) {
  path = trim_trailing_slashes(path);
  if (path == "/") return "";
  const size_t slash = path.rfind('/');
  std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
  // The name must be longer than the suffix, so ".txt" with suffix ".txt" stays whole.
  if (suffix && !suffix->empty() && name.size() > suffix->size() && name.ends_with(*suffix))
    name.resize(name.size() - suffix->size());
  return name;
}

std::string extname(std::string_view path) {
  const std::string name = basename(path);
  const size_t dot = name.rfind('.');
  // "a.tar.gz" gives ".gz", ".profile" gives "" and "a." gives ".".
  if (dot == std::string::npos || dot == 0) return "";
  return name.substr(dot);
}

}  // namespace tavolo::shell::commands::posix_path
