// SPDX-License-Identifier: MIT
// libFuzzer target for the URL parser. Beyond "no crash, no undefined behaviour", it
// checks what every parsed URL promises: its serialisation parses back to itself, every
// getter is callable, and parsing again relative to the parsed URL never crashes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "url/url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using tavolo::url::parse;
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  // The first line may be a base for the rest.
  const size_t newline = input.find('\n');
  const auto whole = parse(input);
  if (whole) {
    const std::string href = whole->href();
    const auto again = parse(href);
    if (!again || again->href() != href) std::abort();
    volatile size_t sink = whole->origin().size() + whole->host().size() + whole->search().size() +
                           whole->hash().size() + whole->port().size() + whole->pathname().size();
    (void)sink;
  }
  if (newline != std::string_view::npos) {
    const auto base = parse(input.substr(0, newline));
    if (base) {
      const auto relative = parse(input.substr(newline + 1), &*base);
      if (relative) {
        const std::string href = relative->href();
        const auto again = parse(href);
        if (!again || again->href() != href) std::abort();
      }
    }
  }
  return 0;
}
