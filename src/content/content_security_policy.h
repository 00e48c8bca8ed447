// SPDX-License-Identifier: MIT
// The Content-Security-Policy of built-in pages: read from the record's text, extended
// with the hash sources of the page's scripts and styles, and written back as a header.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "content/asset_table.h"

namespace tavolo::content {

class ContentSecurityPolicy {
 public:
  // Pieces between ";" name a directive and its sources; a repeated name replaces the
  // earlier directive in its place. Pieces of white space alone are skipped.
  static ContentSecurityPolicy parse(std::string_view text);

  // Adds each hash source to script-src or style-src (creating it when missing, and adding
  // 'self' first when it lacks it, so same-origin files stay allowed). A directive that
  // may_modify refuses is left as written.
  void add_hash_sources(std::span<const HashSource> sources,
                        const std::function<bool(std::string_view)>& may_modify);

  // "name source source; name source".
  std::string to_string() const;

  using Directive = std::pair<std::string, std::vector<std::string>>;
  const std::vector<Directive>& directives() const { return directives_; }

 private:
  Directive& directive(std::string_view name);
  std::vector<Directive> directives_;
};

}  // namespace tavolo::content
