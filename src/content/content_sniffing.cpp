// SPDX-License-Identifier: MIT
#include "content/content_sniffing.h"

#include <gio/gio.h>

#include <array>

#include "base/glib_owners.h"

namespace tavolo::content {
namespace {

// Text formats a signature really tells apart; every other text kind reads as plain text.
constexpr std::array kTrustedTextTypes = {"text/html", "application/xml", "text/xml",
                                          "application/x-shellscript"};

bool is_trusted(const char* content_type) {
  for (const char* trusted : kTrustedTextTypes) {
    if (g_content_type_is_a(content_type, trusted)) return true;
  }
  return !g_content_type_is_a(content_type, "text/plain");
}

}  // namespace

std::string sniff_content_type(std::string_view body) {
  if (body.empty()) return {};  // GIO names it "application/x-zerosize", which no name should lose to
  gboolean uncertain = TRUE;
  GMallocPtr<gchar> guessed(
      g_content_type_guess(nullptr, reinterpret_cast<const guchar*>(body.data()), body.size(), &uncertain));
  if (!guessed || uncertain || g_content_type_is_unknown(guessed.get()) || !is_trusted(guessed.get())) {
    return {};
  }
  GMallocPtr<gchar> mime(g_content_type_get_mime_type(guessed.get()));
  if (!mime) return {};
  std::string type(mime.get());
  if (type == "text/plain" || type == "application/octet-stream") return {};
  return type;
}

}  // namespace tavolo::content
