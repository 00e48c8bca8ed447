// SPDX-License-Identifier: MIT
// Turns the engine's suggested file name for a download into the stem and extension we
// save under, and spells the " (n)" names tried when that name is taken.
// Pure: no I/O, no GTK or WebKit; download_staging.h moves the file in under a free name.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavolo::webview {

// The longest file name most Linux file systems take (NAME_MAX).
inline constexpr size_t kMaxFileNameBytes = 255;

struct DownloadName {
  std::string stem;
  std::string extension;  // "" or "." + everything after the first dot

  // The file name for attempt n: n == 0 is the plain name, then "stem (n).ext". A name longer
  // than `max_bytes` loses the end of its stem, never a part of a UTF-8 character, so that the
  // counter and the extension still fit; an extension too long to keep whole keeps only what
  // follows its last dot (".pdf").
  std::string with_counter(unsigned n, size_t max_bytes = kMaxFileNameBytes) const;
};

// Splits at the first "." (so archive.tar.gz keeps ".tar.gz"). A "/" in the suggestion
// becomes "_": the name must stay a single component inside the download directory. A name
// that is empty or only dots ("", ".", "..", "...") cannot name a file and becomes "Unknown".
DownloadName split_suggested_name(std::string_view suggested);

// A download from a data: address whose suggested stem starts with the address's media
// subtype and "," (the engine's name for such payloads) is saved with the stem "Unknown".
DownloadName download_name_for(std::string_view suggested, std::string_view address);

}  // namespace tavolo::webview
