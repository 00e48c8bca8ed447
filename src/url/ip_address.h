// SPDX-License-Identifier: MIT
// The URL Standard's IPv4 and IPv6 address parsers and serialisers, and the
// "ends in a number" test that decides whether a domain is read as IPv4.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavolo::url {

using Ipv6Address = std::array<uint16_t, 8>;

bool ends_in_a_number(std::string_view input);
std::optional<uint32_t> parse_ipv4(std::string_view input);
std::string serialize_ipv4(uint32_t address);

// `input` is the text between the brackets.
std::optional<Ipv6Address> parse_ipv6(std::string_view input);
std::string serialize_ipv6(const Ipv6Address& address);  // without brackets

}  // namespace tavolo::url
