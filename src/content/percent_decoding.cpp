// SPDX-License-Identifier: MIT
#include "content/percent_decoding.h"

#include <glib.h>

#include "base/glib_owners.h"

namespace tavolo::content {
namespace {

// Decodes percent escapes to bytes and makes bytes valid UTF-8. The -1 for a non-digit lets
// percent_decode check both digits before it joins them.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // The bound keeps a cut-off "%4" at the end as it is. "%41" gives 4 * 16 + 1 = 65, "A". Output
    // is not decoded again, so "%2541" becomes "%41".
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string repair_utf8(std::string text) {
  if (g_utf8_validate_len(text.data(), text.size(), nullptr)) return text;
  // GLib counts U+0000 as invalid, but it is a valid character: repair between NULs.
  std::string out;
  out.reserve(text.size() + 8);
  std::string_view rest = text;
  while (true) {
    const size_t nul = rest.find('\0');
    const std::string_view part = rest.substr(0, nul);
    GMallocPtr<gchar> valid(g_utf8_make_valid(part.data(), static_cast<gssize>(part.size())));
    // Appending up to the terminator loses nothing, since the part was cut at the first NUL.
    out += valid.get();
    if (nul == std::string_view::npos) return out;
    out += '\0';
    rest.remove_prefix(nul + 1);
  }
}

}  // namespace tavolo::content
