// SPDX-License-Identifier: MIT
// The download directory from user-dirs.dirs, the working directory, or nothing.
#include "webview/download_directory.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cstdlib>

#include "base/glib_owners.h"
#include "base/process_directories.h"

namespace tavolo::webview {
namespace {

// Finds the folder for downloads by reading the user's user-dirs.dirs and falling back to the
// working directory. The lookup locates the config directory, loads the file and hands its text
// and the home directory to the parser, which itself reads no file or environment. Two entry
// points share that lookup: one may create the configured folder, the other only tests for it. An
// empty result means no folder is known, and path_in_folder accepts that.
constexpr std::string_view kDownloadKey = "XDG_DOWNLOAD_DIR";

std::string_view trim_start(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return text;
}

// The text between the quotes of `"..."`, backslash escapes resolved; nullopt when unterminated.
std::optional<std::string> unquote(std::string_view value) {
  if (!value.starts_with('"')) return std::nullopt;
  std::string out;
  for (size_t i = 1; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '"') return out;
    // A backslash as the very last character is kept, but the value then ends unterminated and is
    // rejected.
    if (c == '\\' && i + 1 < value.size()) {
      out += value[++i];
    } else {
      out += c;
    }
  }
  return std::nullopt;
}

std::optional<std::string> entry_value(std::string_view line, std::string_view home) {
  line = trim_start(line);
  if (!line.starts_with(kDownloadKey)) return std::nullopt;
  line = trim_start(line.substr(kDownloadKey.size()));
  // Turns away longer keys that merely begin with the wanted one.
  if (!line.starts_with('=')) return std::nullopt;
  auto text = unquote(trim_start(line.substr(1)));
  if (!text) return std::nullopt;
  std::string path;
  // $HOME must be a whole component: with home "/h", "$HOME/dl" gives "/h/dl", while "$HOMEX/dl"
  // is rejected as relative.
  if (text->starts_with("$HOME") && (text->size() == 5 || (*text)[5] == '/')) {
    // Without this, "$HOME/dl" would become "/dl", at the root.
    if (home.empty()) return std::nullopt;
    path = std::string(home) + text->substr(5);
  } else if (text->starts_with('/')) {
    path = std::move(*text);
  } else {
    return std::nullopt;  // relative paths are not allowed in this file
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string config_directory() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // An empty or relative value counts as unset.
  if (config && *config == '/') return config;
  const auto home = tavolo::home_directory();
  return home ? *home + "/.config" : std::string();
}

std::optional<std::string> configured_download_directory() {
  const std::string config = config_directory();
  if (config.empty()) return std::nullopt;
  const std::string file = config + "/user-dirs.dirs";
  char* raw = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(file.c_str(), &raw, &length, nullptr)) return std::nullopt;
  GMallocPtr<char> contents(raw);
  return parse_user_dirs_download(std::string_view(contents.get(), length),
                                  tavolo::home_directory().value_or(std::string()));
}

}  // namespace

std::optional<std::string> parse_user_dirs_download(std::string_view contents, std::string_view home) {
  std::optional<std::string> found;
  while (!contents.empty()) {
    const auto end = contents.find('\n');
    const std::string_view line = contents.substr(0, end);
    contents = end == std::string_view::npos ? std::string_view() : contents.substr(end + 1);
    // A malformed later entry leaves an earlier good one in place.
    if (auto value = entry_value(line, home)) found = std::move(value);  // the last entry wins
  }
  return found;
}

std::string working_directory() { return tavolo::working_directory().value_or(std::string()); }

std::string download_directory() {
  if (auto configured = configured_download_directory()) {
    // A folder that can't be created falls through to the working directory.
    if (g_file_test(configured->c_str(), G_FILE_TEST_IS_DIR) ||
        g_mkdir_with_parents(configured->c_str(), 0777) == 0)
      return *configured;
  }
  return working_directory();
}

std::string existing_download_directory() {
  auto configured = configured_download_directory();
  if (configured && g_file_test(configured->c_str(), G_FILE_TEST_IS_DIR)) return *configured;
  return working_directory();
}

std::string path_in_folder(const std::string& folder, const std::string& name) {
  // Joining with a slash here would point at the root.
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace tavolo::webview
