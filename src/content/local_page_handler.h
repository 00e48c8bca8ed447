// SPDX-License-Identifier: MIT
// Answers tavolo://localhost/<path> from the built-in asset table: decompresses, picks the
// content type, and writes the page's Content-Security-Policy with the script hashes.
// Pure: no GTK, WebKit or I/O, so it is unit-tested and fuzzed alone; src/webview/ adapts
// it to the engine's request. Callable from any thread.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "content/app_context.h"
#include "content/local_page_address.h"

namespace tavolo::content {

struct PageResponse {
  int status = 200;
  std::string content_type;                                  // "text/html", no parameters
  std::vector<std::pair<std::string, std::string>> headers;  // in response order
  std::string body;
};

class LocalPageHandler {
 public:
  // page_origin: the web view's origin, fixed when it was created ("tavolo://localhost").
  LocalPageHandler(const AppContext& context, std::string page_origin)
      : context_(context), page_origin_(std::move(page_origin)) {}
  PageResponse respond(std::string_view request_address) const;
  const std::string& page_origin() const { return page_origin_; }

 private:
  const AppContext& context_;
  std::string page_origin_;
};

}  // namespace tavolo::content
