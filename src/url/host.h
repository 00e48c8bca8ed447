// SPDX-License-Identifier: MIT
// The URL Standard's host parser: domains (through UTS #46 in ICU), IPv4, "[IPv6]" and
// opaque hosts. Results come back already serialised, as the URL record keeps them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavolo::url {

// `input` is UTF-8; `is_opaque` is true for the hosts of non-special URLs.
std::optional<std::string> parse_host(std::string_view input, bool is_opaque);

// "domain to ASCII" with beStrict false; `domain` is percent-decoded UTF-8 bytes.
std::optional<std::string> domain_to_ascii(std::string_view domain);

}  // namespace tavolo::url
