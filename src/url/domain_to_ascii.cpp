// SPDX-License-Identifier: MIT
// "domain to ASCII" through ICU's UTS #46 processing: non-transitional, CheckBidi and
// CheckJoiners on; CheckHyphens, UseSTD3ASCIIRules and VerifyDnsLength off. ICU has no
// switch for the hyphen and length checks, so their error bits are ignored instead.
#include <unicode/uidna.h>

#include "url/code_points.h"
#include "url/host.h"

namespace tavolo::url {
namespace {

// The one UTS #46 instance of the process; ICU documents it as safe to share between threads.
const UIDNA* uts46() {
  static const UIDNA* const instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* idna = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                                      UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                  &status);
    return U_SUCCESS(status) ? idna : nullptr;
  }();
  return instance;
}

// Errors that only CheckHyphens or VerifyDnsLength would raise.
constexpr uint32_t kIgnoredErrors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                    UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                    UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// ASCII text with no label starting "xn--" needs no UTS #46 processing beyond lower-casing.
bool is_plain_ascii_domain(std::string_view domain) {
  bool label_start = true;
  for (size_t i = 0; i < domain.size(); ++i) {
    const auto c = static_cast<unsigned char>(domain[i]);
    if (c >= 0x80) return false;
    if (label_start && i + 3 < domain.size() && ascii_lower(domain[i]) == 'x' &&
        ascii_lower(domain[i + 1]) == 'n' && domain[i + 2] == '-' && domain[i + 3] == '-') {
      return false;
    }
    label_start = (c == '.');
  }
  return true;
}

std::optional<std::string> uts46_to_ascii(std::string_view domain) {
  const UIDNA* idna = uts46();
  if (idna == nullptr || domain.size() > static_cast<size_t>(INT32_MAX / 4)) return std::nullopt;
  std::string result(domain.size() + 64, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t length =
        uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), result.data(),
                               static_cast<int32_t>(result.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
      result.assign(static_cast<size_t>(length), '\0');
      continue;
    }
    if (U_FAILURE(status) || (info.errors & ~kIgnoredErrors) != 0) return std::nullopt;
    result.resize(static_cast<size_t>(length));
    return result;
  }
  return std::nullopt;
}

}  // namespace

// URL Standard, "domain to ASCII", with beStrict false.
std::optional<std::string> domain_to_ascii(std::string_view domain) {
  std::optional<std::string> result;
  if (is_plain_ascii_domain(domain)) {
    result.emplace(domain);
    for (char& c : *result) c = ascii_lower(c);
  } else {
    // 1-2. The UTS #46 ToASCII result, failing on any error that counts.
    result = uts46_to_ascii(domain);
    if (!result) return std::nullopt;
  }
  // 3. If result is the empty string, domain-to-ASCII validation error, return failure.
  if (result->empty()) return std::nullopt;
  // 4. If result contains a forbidden domain code point, return failure.
  for (char c : *result) {
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) return std::nullopt;
  }
  return result;
}

}  // namespace tavolo::url
