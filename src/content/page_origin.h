// SPDX-License-Identifier: MIT
// The page origin of a web view, fixed from the address it was first opened with; the
// local page server sends it as Access-Control-Allow-Origin.
#pragma once

#include <string>

#include "url/url.h"

namespace tavolo::content {

// "null" for data: addresses and addresses without a host (or with the empty host of file:///); else scheme
// "://" host, and
// ":" port when the address names one (a scheme's default port is never named).
std::string page_origin_of(const url::Url& address);

}  // namespace tavolo::content
