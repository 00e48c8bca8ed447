// SPDX-License-Identifier: MIT
#include "base/os_error.h"

#include <glib.h>

namespace tavolo {

std::string os_error_text(int error) {
  // g_strerror, unlike strerror, is thread-safe and answers UTF-8 whatever the locale's charset.
  return std::string(g_strerror(error)) + " (os error " + std::to_string(error) + ")";
}

}  // namespace tavolo
