// SPDX-License-Identifier: MIT
#include "base/process_directories.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "base/os_error.h"

namespace tavolo {

// Finds the home folder by handing HOME and the password lookup to one rule that takes its sources
// as arguments, and reads the working directory separately from the kernel.
std::optional<std::string> home_directory() {
  return home_directory_from(std::getenv("HOME"), password_database_home);
}

std::optional<std::string> home_directory_from(
    const char* home_variable, const std::function<std::optional<std::string>()>& password_home) {
  if (home_variable != nullptr && home_variable[0] != '\0') return std::string(home_variable);
  auto home = password_home();
  if (!home || home->empty()) return std::nullopt;
  return home;
}

std::optional<std::string> password_database_home() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf answers -1 when it has no fixed limit to name; 512 bytes is then the size used.
  if (size < 0) size = 512;
  std::vector<char> buffer(static_cast<size_t>(size));
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry gives return value 0 with a null result, so both are checked. The
  // entry's strings point into buffer, hence the copy below.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
    return std::nullopt;
  if (found->pw_dir == nullptr || found->pw_dir[0] == '\0') return std::nullopt;
  return std::string(found->pw_dir);
}

Result<std::string> working_directory() {
  std::string buffer(256, '\0');
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    const int error = errno;
    // ERANGE means only that the path did not fit: the buffer doubles, 256 to 512 and so on, until
    // it does.
    if (error != ERANGE) return fail("the working directory cannot be read: " + os_error_text(error));
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(buffer.find('\0'));
  return buffer;
}

}  // namespace tavolo
