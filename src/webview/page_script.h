// SPDX-License-Identifier: MIT
// A script injected at document start into the top frame of a view, and which documents get
// it: the engine matches the document's address against our local base, so a script can be
// kept from every page that is not ours (or given only to those).
#pragma once

#include <string>

namespace tavolo::webview {

// The address pattern of our own pages: the local page scheme on host "localhost".
inline constexpr char kLocalPagesPattern[] = "tavolo://localhost/*";

struct PageScript {
  enum class Pages { All, LocalOnly, AllButLocal };
  std::string source;
  Pages pages = Pages::All;
};

}  // namespace tavolo::webview
