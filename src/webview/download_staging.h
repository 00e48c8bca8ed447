// SPDX-License-Identifier: MIT
// Where a running download is written, and how it reaches the download folder.
//
// The engine writes a download through paths of its own ("<destination>.wkdownload", then a
// rename to the destination), so any name in the download folder that it is given can meet
// an entry planted there — a link toward a file elsewhere, which the engine would then write
// through. So the engine only ever writes inside a staging folder of ours: a fresh hidden
// folder (mode 0700, random name) made inside the download folder, which keeps it on the same
// file system so that the finished file is moved, not copied. When the download completes, the
// file is moved into the folder under the first free "name", "name (1)", ... with a rename
// that never replaces an entry, relative to descriptors of the two folders. Until then nothing
// sits under the final name. A download whose declared length the folder's file system has no
// room for is not staged there at all: the caller tries the next folder of its chain. The
// staging folder is removed when the download ends either way;
// those of a killed program are removed at the next start. A running download holds a lock on
// its staging folder, so another copy of the program never removes it.
// Plain POSIX file calls; no GTK or WebKit.
#pragma once

#include <sys/statvfs.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/owned_fd.h"
#include "base/result.h"
#include "webview/download_naming.h"

namespace tavolo::webview {

// The staging folders' names: this prefix and six random letters or digits.
inline constexpr std::string_view kStagingPrefix = ".tavolo-download-";

// Whether a file system as `info` describes it can take a new file of `length` bytes: whole
// blocks of f_frsize (else f_bsize), counted against f_bavail, the blocks an unprivileged user
// may still use. A file system that reports no blocks at all (some network and FUSE ones) is
// taken at its word that it has room.
bool has_room_for(const struct statvfs& info, uint64_t length);

class StagedDownload {
 public:
  // Makes the staging folder inside `folder` ("" means the working directory). With a `length`
  // (the file's declared size), fails without making anything when the folder's file system has
  // no room for that many bytes now.
  [[nodiscard]] static Result<StagedDownload> create(const std::string& folder,
                                                     std::optional<uint64_t> length = std::nullopt);

  StagedDownload(StagedDownload&&) noexcept = default;
  StagedDownload& operator=(StagedDownload&&) = delete;
  // Removes the staging folder with whatever is still in it: a failed, cancelled or abandoned
  // download leaves nothing behind.
  ~StagedDownload();

  // The file the engine is to write (it adds ".wkdownload" to it while it runs).
  const std::string& engine_path() const { return engine_path_; }

  // Moves the finished file into the folder under the first free name of `name` and returns
  // that name. Never replaces an entry, and never follows a link found in the folder.
  [[nodiscard]] Result<std::string> deliver(const DownloadName& name);

 private:
  StagedDownload(OwnedFd folder, OwnedFd staging, std::string staging_name, std::string engine_path);

  OwnedFd folder_;
  OwnedFd staging_;  // holds the lock while the download runs
  std::string staging_name_;
  std::string engine_path_;
};

// Removes the staging folders that downloads of a killed program left in `folder` ("" means
// the working directory): only folders named and owned like ours, with mode 0700, that no
// running download holds. Never follows a link.
void remove_interrupted_downloads(const std::string& folder);

}  // namespace tavolo::webview
