// SPDX-License-Identifier: MIT
// Picks the first free "name", "name (1)", ... in the download directory and reserves it
// at once by creating an empty placeholder with O_CREAT|O_EXCL. Checking for a free name
// and the engine creating the file are separate steps; without the reservation two
// downloads of the same name started together could both pick it and one would write over
// the other. The kernel's exclusive create makes the pick atomic across downloads and
// processes. The engine is then allowed to overwrite that placeholder (ours, empty) only.
// Plain POSIX file calls; no GTK or WebKit.
#pragma once

#include <sys/types.h>

#include <string>

#include "webview/download_naming.h"

namespace tavolo::webview {

struct ReservedPath {
  std::string path;
  bool placeholder = false;  // we created an empty file at `path`
  dev_t device = 0;
  ino_t inode = 0;
};

// `directory` "" means the bare name, relative to the working directory. When the directory
// cannot be written to, the plain name is returned without a placeholder (the engine then
// reports its own failure).
ReservedPath reserve_download_path(const std::string& directory, const DownloadName& name);

// Removes the placeholder if it is still the very file we created and still empty, so a
// cancelled or failed download leaves no empty file behind and nothing else is touched.
void release_placeholder(const ReservedPath& reserved);

}  // namespace tavolo::webview
