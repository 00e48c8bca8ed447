// SPDX-License-Identifier: MIT
// The host parser, written as the URL Standard's numbered steps.
#include "url/host.h"

#include "base/percent_decoding.h"
#include "url/code_points.h"
#include "url/ip_address.h"

namespace tavolo::url {
namespace {

// URL Standard, "opaque-host parser".
std::optional<std::string> parse_opaque_host(std::string_view input) {
  // 1. If input contains a forbidden host code point, return failure.
  for (char c : input) {
    if (is_forbidden_host_code_point(static_cast<unsigned char>(c))) return std::nullopt;
  }
  // 2-3. Stray '%' and non-URL code points are validation errors only.
  // 4. Return the result of running UTF-8 percent-encode on input using the C0 control set.
  std::string output;
  output.reserve(input.size());
  percent_encode_append(output, input, EncodeSet::C0Control);
  return output;
}

}  // namespace

// URL Standard, "host parser".
std::optional<std::string> parse_host(std::string_view input, bool is_opaque) {
  // 1. If input starts with U+005B ([): it must end with U+005D (]); parse the inside as IPv6.
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return std::nullopt;
    const auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    // Appended piecewise: GCC 12 at -O3 raises a false -Wrestrict alarm on "[" + s + "]".
    std::string bracketed = "[";
    bracketed += serialize_ipv6(*address);
    bracketed += ']';
    return bracketed;
  }
  // 2. If isOpaque is true, then return the result of opaque-host parsing input.
  if (is_opaque) return parse_opaque_host(input);
  // 3. Assert: input is not the empty string.
  if (input.empty()) return std::nullopt;
  // 4. Let domain be the UTF-8 decoding without BOM of the percent-decoding of input
  //    (ill-formed bytes are left for ICU, which reads them as U+FFFD and rejects them).
  const std::string domain = percent_decode(input);
  // 5-6. Let asciiDomain be the result of running domain to ASCII; failure fails.
  auto ascii_domain = domain_to_ascii(domain);
  if (!ascii_domain) return std::nullopt;
  // 7. If asciiDomain ends in a number, then return the result of IPv4 parsing asciiDomain.
  if (ends_in_a_number(*ascii_domain)) {
    const auto address = parse_ipv4(*ascii_domain);
    if (!address) return std::nullopt;
    return serialize_ipv4(*address);
  }
  // 8. Return asciiDomain.
  return ascii_domain;
}

}  // namespace tavolo::url
