// SPDX-License-Identifier: MIT
// Resolves and creates WebDataDir.
#include "webview/web_data_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>

#include <cerrno>
#include <cstdlib>

#include "base/glib_owners.h"
#include "base/os_error.h"
#include "base/owned_fd.h"
#include "base/process_directories.h"

namespace tavolo::webview {
namespace {

std::string join(std::string base, const std::string& component) {
  if (base.empty() || base.back() != '/') base += '/';
  return base + component;
}

Failure creation_failure(const std::string& path, int error) {
  return Failure{"cannot create the web data directory " + path + ": " + os_error_text(error)};
}

// The directory bears our application identifier, so what it holds is this program's web data:
// one made by an earlier version with the usual 0755 is ours to close. A link in its place, or a
// directory of another user, is someone's deliberate arrangement and stays as it is.
void keep_private(const std::string& path) {
  OwnedFd directory(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat metadata{};
  if (!directory || fstat(directory.get(), &metadata) != 0) return;
  if (metadata.st_uid != geteuid() || (metadata.st_mode & 077) == 0) return;
  fchmod(directory.get(), metadata.st_mode & 07700);
}

}  // namespace

DataDirSources system_data_dir_sources() {
  return {[](const char* name) -> const char* { return std::getenv(name); }, password_database_home};
}

std::optional<std::string> resolve_web_data_dir(const std::string& identifier,
                                                const DataDirSources& sources) {
  std::optional<std::string> data_home;
  if (const char* xdg = sources.environment("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
    data_home = xdg;
  } else {
    const auto home = home_directory_from(sources.environment("HOME"), sources.password_home);
    if (!home) return std::nullopt;
    data_home = join(*home, ".local/share");
  }
  return join(*data_home, identifier);
}

Result<void> prepare_web_data_dir(const std::string& path) {
  struct stat metadata{};
  if (stat(path.c_str(), &metadata) != 0) {
    // The folders above keep the usual mode (0777 before the umask); only ours is private.
    GMallocPtr<char> parent(g_path_get_dirname(path.c_str()));
    if (g_mkdir_with_parents(parent.get(), 0777) != 0) return std::unexpected(creation_failure(path, errno));
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
      return std::unexpected(creation_failure(path, errno));
  }
  keep_private(path);
  return {};
}

}  // namespace tavolo::webview
