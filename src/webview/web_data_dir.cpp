// SPDX-License-Identifier: MIT
// Resolves and creates WebDataDir.
#include "webview/web_data_dir.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tavolo::webview {
namespace {

std::optional<std::string> home_from_password_database() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  if (size < 0) size = 512;
  std::vector<char> buffer(static_cast<size_t>(size));
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return std::nullopt;
  if (found->pw_dir == nullptr || found->pw_dir[0] == '\0') return std::nullopt;
  return std::string(found->pw_dir);
}

std::string join(std::string base, const std::string& component) {
  if (base.empty() || base.back() != '/') base += '/';
  return base + component;
}

}  // namespace

DataDirSources system_data_dir_sources() {
  return {[](const char* name) -> const char* { return std::getenv(name); }, home_from_password_database};
}

std::optional<std::string> resolve_web_data_dir(const std::string& identifier, const DataDirSources& sources) {
  std::optional<std::string> data_home;
  if (const char* xdg = sources.environment("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
    data_home = xdg;
  } else {
    std::optional<std::string> home;
    if (const char* env_home = sources.environment("HOME"); env_home && env_home[0] != '\0') {
      home = env_home;
    } else {
      home = sources.password_home();
    }
    if (!home) return std::nullopt;
    data_home = join(*home, ".local/share");
  }
  return join(*data_home, identifier);
}

Result<void> prepare_web_data_dir(const std::string& path) {
  struct stat metadata{};
  if (stat(path.c_str(), &metadata) == 0) return {};
  if (g_mkdir_with_parents(path.c_str(), 0777) != 0) {
    const int error = errno;
    return fail("cannot create the web data directory " + path + ": " + std::strerror(error) + " (os error " +
                std::to_string(error) + ")");
  }
  return {};
}

}  // namespace tavolo::webview
