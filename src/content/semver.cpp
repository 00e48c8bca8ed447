// SPDX-License-Identifier: MIT
// Semantic Versioning 2.0.0: MAJOR.MINOR.PATCH, then "-" and dot-separated pre-release
// identifiers, then "+" and dot-separated build identifiers.
#include "content/semver.h"

#include <charconv>
#include <optional>

namespace tavolo::content {
namespace {

// Parsing peels the text from its right end: the build part, then the pre-release part, then three
// numbers split at dots. Each piece is checked before it is stored, and the first bad one ends the
// parse with an error that quotes the whole input. Printing joins the pieces again and checks
// nothing, so a version filled in by hand can print text that the parser refuses.
bool is_identifier_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool is_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// A numeric part: digits, no leading zero, fits in 64 bits.
std::optional<uint64_t> parse_number(std::string_view text) {
  if (!is_digits(text) || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The text is all digits by now, so only overflow can fail here: 18446744073709551615 passes,
  // one more is refused.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Dot-separated, non-empty identifiers of [0-9A-Za-z-]; numeric pre-release identifiers
// carry no leading zero (build identifiers may).
bool valid_identifiers(std::string_view text, bool numeric_without_leading_zero) {
  while (true) {
    const size_t dot = text.find('.');
    const std::string_view identifier = text.substr(0, dot);
    // Catches empty text, "a..b" and a trailing dot, since "a." leaves an empty rest for the next
    // round.
    if (identifier.empty()) return false;
    for (char c : identifier) {
      if (!is_identifier_char(c)) return false;
    }
    if (numeric_without_leading_zero && is_digits(identifier) && identifier.size() > 1 &&
        identifier[0] == '0') {
      return false;
    }
    if (dot == std::string_view::npos) return true;
    text.remove_prefix(dot + 1);
  }
}

}  // namespace

std::string SemVer::to_string() const {
  std::string text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre_release.empty()) text.append("-").append(pre_release);
  if (!build.empty()) text.append("+").append(build);
  return text;
}

Result<SemVer> parse_semver(std::string_view text) {
  const auto malformed = [&] {
    return fail(std::string("\"").append(text).append("\" is not a semantic version"));
  };
  std::string_view rest = text;
  SemVer version;

  // The build part goes first because it may hold a '-' of its own: "1.0.0+a-b" has build "a-b"
  // and no pre-release. A second '+' stays in the build text and fails its character check.
  if (const size_t plus = rest.find('+'); plus != std::string_view::npos) {
    const std::string_view build = rest.substr(plus + 1);
    if (!valid_identifiers(build, false)) return malformed();
    version.build = build;
    rest = rest.substr(0, plus);
  }
  if (const size_t minus = rest.find('-'); minus != std::string_view::npos) {
    const std::string_view pre = rest.substr(minus + 1);
    if (!valid_identifiers(pre, true)) return malformed();
    version.pre_release = pre;
    rest = rest.substr(0, minus);
  }

  uint64_t* const parts[] = {&version.major, &version.minor, &version.patch};
  for (size_t i = 0; i < 3; ++i) {
    const size_t dot = rest.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return malformed();  // exactly two dots
    const auto number = parse_number(rest.substr(0, dot));
    if (!number) return malformed();
    *parts[i] = *number;
    rest = (dot == std::string_view::npos) ? std::string_view() : rest.substr(dot + 1);
  }
  return version;
}

}  // namespace tavolo::content
