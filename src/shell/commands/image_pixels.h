// SPDX-License-Identifier: MIT
// Images the `image` group keeps for pages: made from encoded bytes, a file or raw RGBA, and
// read back as RGBA. Every image is held as 8-bit RGBA with straight (not premultiplied)
// alpha, whatever it was decoded from. gdk-pixbuf only: no display needed.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/glib_owners.h"
#include "base/result.h"

namespace tavolo::shell::commands {

using Pixbuf = GObjectPtr<GdkPixbuf>;

// Rows of width × 4 bytes, top to bottom, with no gap between rows.
[[nodiscard]] Result<Pixbuf> image_from_rgba(std::vector<uint8_t> rgba, int64_t width, int64_t height);
// PNG, JPEG, ICO and the other formats gdk-pixbuf's loaders know, told apart by their content.
[[nodiscard]] Result<Pixbuf> image_from_encoded(const std::vector<uint8_t>& bytes);
// Image files above this size are refused before anything is read: reading and decoding run on
// the main loop, and a file of hundreds of megabytes would hold it for seconds.
inline constexpr int64_t kMaxImageFileBytes = int64_t{16} << 20;

// A regular file (or a link to one) of at most kMaxImageFileBytes, as the opened file shows it.
[[nodiscard]] Result<Pixbuf> image_from_file(const std::string& path);

std::vector<uint8_t> rgba_of(GdkPixbuf* image);

}  // namespace tavolo::shell::commands
