// SPDX-License-Identifier: MIT
// Which addresses are our own pages, the one rule for every part that asks: the page-call
// gate, the local page handler, the offline page's retry and the engine's choice of the
// local pages' call key.
#pragma once

#include <string_view>

#include "url/url.h"

namespace tavolo::content {

inline constexpr std::string_view kLocalScheme = "tavolo";
inline constexpr std::string_view kLocalBase = "tavolo://localhost";
inline constexpr std::string_view kOfflinePageAddress = "tavolo://localhost/index.html";

// Our scheme, host "localhost" in any ASCII case (the host of our scheme is opaque: the parser
// keeps its case and its escapes, so "local%68ost" and "localhost." are other hosts), any port,
// no user name or password, and a path that starts with "/". The path rule is the engine's:
// its address pattern for our pages ("tavolo://localhost/*") cannot match an empty path, so
// "tavolo://localhost" alone would get the other pages' call key.
bool is_local_page(const url::Url& address);

// The same for address text; text that does not parse is never ours.
bool is_local_page(std::string_view address);

// The engine's address pattern for the same pages, which picks the documents that get our
// pages' call key before any code of ours runs. It matches the scheme and host in any ASCII
// case, on any port, with a path that starts with "/", as is_local_page does; it cannot see a
// user name or password, so the key script it picks checks the document's address for them
// itself and stands down. The gate asks is_local_page again for every call in any case.
inline constexpr char kLocalPagesPattern[] = "tavolo://localhost/*";
static_assert(std::string_view(kLocalPagesPattern).starts_with(kLocalBase) &&
              std::string_view(kLocalPagesPattern).substr(kLocalBase.size()) == "/*");

}  // namespace tavolo::content
