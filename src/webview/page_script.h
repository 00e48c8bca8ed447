// SPDX-License-Identifier: MIT
// A script injected at document start into the top frame of a view, and which documents get
// it: all, or only those whose address the engine matches against our pages' pattern
// (content::kLocalPagesPattern), so a script can be kept from every page that is not ours.
#pragma once

#include <string>

namespace tavolo::webview {

struct PageScript {
  enum class Pages { All, LocalOnly };
  std::string source;
  Pages pages = Pages::All;
};

}  // namespace tavolo::webview
