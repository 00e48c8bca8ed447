// SPDX-License-Identifier: MIT
// Atomic choice of a free download file name through an exclusive create.
#include "webview/download_reservation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tavolo::webview {
namespace {

std::string join(const std::string& directory, const std::string& file) {
  if (directory.empty()) return file;
  if (directory.back() == '/') return directory + file;
  return directory + "/" + file;
}

}  // namespace

ReservedPath reserve_download_path(const std::string& directory, const DownloadName& name) {
  for (unsigned n = 0;; ++n) {
    ReservedPath candidate{.path = join(directory, name.with_counter(n))};
    // O_EXCL also fails on a dangling symbolic link, so nothing is created through a link.
    const int fd = ::open(candidate.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0) {
      struct stat info {};
      if (::fstat(fd, &info) == 0) {
        candidate.placeholder = true;
        candidate.device = info.st_dev;
        candidate.inode = info.st_ino;
      }
      ::close(fd);
      return candidate;
    }
    if (errno != EEXIST) return candidate;
  }
}

void release_placeholder(const ReservedPath& reserved) {
  if (!reserved.placeholder) return;
  struct stat info {};
  if (::lstat(reserved.path.c_str(), &info) != 0) return;
  if (info.st_dev != reserved.device || info.st_ino != reserved.inode || info.st_size != 0) return;
  ::unlink(reserved.path.c_str());
}

}  // namespace tavolo::webview
