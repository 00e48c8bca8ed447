// SPDX-License-Identifier: MIT
#include "content/local_page_address.h"

#include <glib.h>

#include <algorithm>

namespace tavolo::content {
namespace {

// Decides whether an address is a local page; the text overload parses and then asks the other, so
// both keep one rule. This helper lowers only its first argument, so the second must already be
// lower case.
bool equals_ascii_case_blind(std::string_view text, std::string_view lower) {
  return std::ranges::equal(text, lower, [](char a, char b) { return g_ascii_tolower(a) == b; });
}

}  // namespace

bool is_local_page(const url::Url& address) {
  const auto& host = address.serialized_host();
  return address.scheme() == kLocalScheme && host && equals_ascii_case_blind(*host, "localhost") &&
         address.username().empty() && address.password().empty() && !address.has_opaque_path() &&
         address.pathname().starts_with('/');
}

bool is_local_page(std::string_view address) {
  const auto parsed = url::parse(address);
  return parsed && is_local_page(*parsed);
}

}  // namespace tavolo::content
