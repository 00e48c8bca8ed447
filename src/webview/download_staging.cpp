// SPDX-License-Identifier: MIT
// Staging folders for running downloads, the no-replace move into the download folder, and
// the clean-up of what a killed program left.
#include "webview/download_staging.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/os_error.h"
#include "webview/download_directory.h"

namespace tavolo::webview {
namespace {

constexpr char kStagedFile[] = "download";
constexpr size_t kRandomLength = 6;
constexpr std::string_view kRandomAlphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

std::string random_staging_name() {
  std::string name(kStagingPrefix);
  for (size_t i = 0; i < kRandomLength; ++i)
    name +=
        kRandomAlphabet[static_cast<size_t>(g_random_int_range(0, static_cast<int>(kRandomAlphabet.size())))];
  return name;
}

bool is_staging_name(std::string_view name) {
  if (!name.starts_with(kStagingPrefix) || name.size() != kStagingPrefix.size() + kRandomLength) return false;
  name.remove_prefix(kStagingPrefix.size());
  return std::ranges::all_of(name, [](char c) { return kRandomAlphabet.find(c) != std::string_view::npos; });
}

struct DirClose {
  void operator()(DIR* listing) const { ::closedir(listing); }
};

std::vector<std::string> entry_names(int directory) {
  std::vector<std::string> names;
  OwnedFd copy(::fcntl(directory, F_DUPFD_CLOEXEC, 0));  // closedir closes the descriptor it is given
  if (!copy) return names;
  std::unique_ptr<DIR, DirClose> listing(::fdopendir(copy.get()));
  if (!listing) return names;
  static_cast<void>(copy.release());
  ::rewinddir(listing.get());  // the copy shares its read position with `directory`
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  return names;
}

// Unlinks every entry but subfolders (the engine makes none), following no link.
void remove_contents(int directory) {
  for (const auto& name : entry_names(directory)) ::unlinkat(directory, name.c_str(), 0);
}

void remove_staging_folder(int folder, const std::string& name, int staging) {
  remove_contents(staging);
  ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
}

// 0, or the errno of the failure: EEXIST when an entry named `to` exists, whatever it is.
int move_without_replacing(int from_folder, const char* from, int to_folder, const std::string& to) {
  if (::renameat2(from_folder, from, to_folder, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
  // A file system without no-replace renames (NFS): claim the name with an exclusive create,
  // which fails on any entry (a dangling link too), then move the file over our own claim.
  OwnedFd claim(::openat(to_folder, to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!claim) return errno;
  if (::renameat(from_folder, from, to_folder, to.c_str()) == 0) return 0;
  const int error = errno;
  ::unlinkat(to_folder, to.c_str(), 0);
  return error;
}

}  // namespace

StagedDownload::StagedDownload(OwnedFd folder, OwnedFd staging, std::string staging_name,
                               std::string engine_path)
    : folder_(std::move(folder)),
      staging_(std::move(staging)),
      staging_name_(std::move(staging_name)),
      engine_path_(std::move(engine_path)) {}

bool has_room_for(const struct statvfs& info, uint64_t length) {
  if (info.f_blocks == 0) return true;
  const uint64_t block = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
  if (block == 0) return true;
  return length / block + (length % block != 0 ? 1 : 0) <= info.f_bavail;
}

Result<StagedDownload> StagedDownload::create(const std::string& folder, std::optional<uint64_t> length) {
  const std::string shown = folder.empty() ? std::string(".") : folder;
  OwnedFd folder_fd(::open(shown.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder_fd) return fail("cannot open the download folder " + shown + ": " + os_error_text(errno));
  // Checked before anything is made: a file that cannot fit would only fill the file system and
  // then fail. A file system that cannot be asked is tried.
  struct statvfs space{};
  if (length && ::fstatvfs(folder_fd.get(), &space) == 0 && !has_room_for(space, *length)) {
    const uint64_t block = space.f_frsize != 0 ? space.f_frsize : space.f_bsize;
    return fail("no room for " + std::to_string(*length) + " bytes in " + shown + ": its file system has " +
                std::to_string(static_cast<uint64_t>(space.f_bavail) * block) + " free");
  }

  std::string name;
  for (int attempt = 0;; ++attempt) {
    name = random_staging_name();
    // Made read-only first, so that a clean-up in another copy of the program, which only takes
    // folders of mode 0700, cannot take it for a leftover before we hold its lock.
    if (::mkdirat(folder_fd.get(), name.c_str(), 0500) == 0) break;
    if (errno != EEXIST || attempt == 100)
      return fail("cannot make a staging folder in " + shown + ": " + os_error_text(errno));
  }
  OwnedFd staging(::openat(folder_fd.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!staging) {
    const int error = errno;
    ::unlinkat(folder_fd.get(), name.c_str(), AT_REMOVEDIR);
    return fail("cannot open the staging folder in " + shown + ": " + os_error_text(error));
  }
  // Where the file system has no such locks the clean-up cannot take one either and leaves the folder.
  ::flock(staging.get(), LOCK_EX | LOCK_NB);
  if (::fchmod(staging.get(), 0700) != 0) {
    const int error = errno;
    remove_staging_folder(folder_fd.get(), name, staging.get());
    return fail("cannot prepare the staging folder in " + shown + ": " + os_error_text(error));
  }
  std::string engine_path = path_in_folder(path_in_folder(folder, name), kStagedFile);
  return StagedDownload(std::move(folder_fd), std::move(staging), std::move(name), std::move(engine_path));
}

StagedDownload::~StagedDownload() {
  if (staging_) remove_staging_folder(folder_.get(), staging_name_, staging_.get());
}

Result<std::string> StagedDownload::deliver(const DownloadName& name) {
  struct stat info{};
  if (::fstatat(staging_.get(), kStagedFile, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
    return fail("the finished download is not a regular file in its staging folder");
  const long limit = ::fpathconf(folder_.get(), _PC_NAME_MAX);
  const size_t max_bytes =
      limit > 0 ? std::min(static_cast<size_t>(limit), kMaxFileNameBytes) : kMaxFileNameBytes;
  for (unsigned n = 0;; ++n) {
    std::string candidate = name.with_counter(n, max_bytes);
    const int error = move_without_replacing(staging_.get(), kStagedFile, folder_.get(), candidate);
    if (error == 0) return candidate;
    if (error != EEXIST)
      return fail("cannot move the download in as " + candidate + ": " + os_error_text(error));
  }
}

void remove_interrupted_downloads(const std::string& folder) {
  OwnedFd folder_fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder_fd) return;
  for (const auto& name : entry_names(folder_fd.get())) {
    if (!is_staging_name(name)) continue;
    OwnedFd staging(::openat(folder_fd.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info{};
    if (!staging || ::fstat(staging.get(), &info) != 0) continue;
    if (info.st_uid != ::geteuid() || (info.st_mode & 07777) != 0700) continue;
    if (::flock(staging.get(), LOCK_EX | LOCK_NB) != 0) continue;  // a running download's
    remove_staging_folder(folder_fd.get(), name, staging.get());
  }
}

}  // namespace tavolo::webview
