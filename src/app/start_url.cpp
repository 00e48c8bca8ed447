// SPDX-License-Identifier: MIT
// Reads TAVOLO_URL into StartUrl.
#include "app/start_url.h"

#include <glib.h>

#include <cstdlib>
#include <cstring>

namespace tavolo::app {

// An empty but set variable passes validation and comes back empty, not as the default. The length
// is measured once, so validation and copy cover the same bytes.
std::string start_url_from(const char* tavolo_url) {
  if (tavolo_url == nullptr) return std::string(kDefaultStartUrl);
  const size_t length = std::strlen(tavolo_url);
  if (!g_utf8_validate_len(tavolo_url, length, nullptr)) return std::string(kDefaultStartUrl);
  return std::string(tavolo_url, length);
}

std::string read_start_url() { return start_url_from(std::getenv("TAVOLO_URL")); }

}  // namespace tavolo::app
