// SPDX-License-Identifier: MIT
// Character classes of the URL Standard as constexpr tables built by code: the
// percent-encode sets, forbidden host and domain code points, and the small ASCII
// predicates the parser asks about. Bytes >= 0x80 are parts of UTF-8 sequences and sit
// in every encode set, so encoding byte by byte equals encoding code point by code point.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavolo::url {

enum class EncodeSet : uint8_t {
  C0Control,
  Fragment,
  Query,
  SpecialQuery,
  Path,
  Userinfo,
  Component,
};

namespace detail {

constexpr uint8_t bit(EncodeSet set) { return static_cast<uint8_t>(1u << static_cast<unsigned>(set)); }

constexpr std::array<uint8_t, 256> build_encode_table() {
  std::array<uint8_t, 256> table{};
  auto add = [&table](EncodeSet set, std::string_view bytes) {
    for (char c : bytes) table[static_cast<unsigned char>(c)] |= bit(set);
  };
  for (unsigned b = 0; b < 256; ++b) {
    // The C0 control set (C0 controls and everything above '~') is in every other set.
    if (b < 0x20 || b > 0x7E) {
      for (unsigned s = 0; s <= static_cast<unsigned>(EncodeSet::Component); ++s)
        table[b] |= static_cast<uint8_t>(1u << s);
    }
  }
  add(EncodeSet::Fragment, " \"<>`");
  add(EncodeSet::Query, " \"#<>");
  add(EncodeSet::SpecialQuery, " \"#<>'");
  // Path = query + ?^`{}; userinfo = path + /:;=@[\]|; component = userinfo + $%&+,
  for (EncodeSet set : {EncodeSet::Path, EncodeSet::Userinfo, EncodeSet::Component}) add(set, " \"#<>?^`{}");
  for (EncodeSet set : {EncodeSet::Userinfo, EncodeSet::Component}) add(set, "/:;=@[\\]|");
  add(EncodeSet::Component, "$%&+,");
  return table;
}

inline constexpr std::array<uint8_t, 256> kEncodeTable = build_encode_table();

enum CharClass : uint8_t {
  kForbiddenHost = 1,
  kForbiddenDomain = 2,
  kAlpha = 4,
  kDigit = 8,
  kHexDigit = 16,
};

constexpr std::array<uint8_t, 256> build_class_table() {
  std::array<uint8_t, 256> table{};
  // 17 code points: the leading NUL is one of them, the literal's terminating NUL is not.
  for (unsigned char c : std::string_view("\0\t\n\r #/:<>?@[\\]^|", 17))
    table[c] |= kForbiddenHost | kForbiddenDomain;
  for (unsigned b = 0; b < 0x20; ++b) table[b] |= kForbiddenDomain;
  table['%'] |= kForbiddenDomain;
  table[0x7F] |= kForbiddenDomain;
  for (unsigned b = 'a'; b <= 'z'; ++b) table[b] |= kAlpha;
  for (unsigned b = 'A'; b <= 'Z'; ++b) table[b] |= kAlpha;
  for (unsigned b = '0'; b <= '9'; ++b) table[b] |= kDigit | kHexDigit;
  for (unsigned b = 'a'; b <= 'f'; ++b) table[b] |= kHexDigit;
  for (unsigned b = 'A'; b <= 'F'; ++b) table[b] |= kHexDigit;
  return table;
}

inline constexpr std::array<uint8_t, 256> kClassTable = build_class_table();

constexpr bool has_class(int c, uint8_t cls) {
  return c >= 0 && c < 256 && (kClassTable[static_cast<unsigned>(c)] & cls);
}

}  // namespace detail

// Whether the byte `b` is percent-encoded in the given set.
constexpr bool in_encode_set(EncodeSet set, unsigned char b) {
  return detail::kEncodeTable[b] & detail::bit(set);
}
// `c` is a byte value, or -1 for the end of input (which is in no class).
constexpr bool is_ascii_alpha(int c) { return detail::has_class(c, detail::kAlpha); }
constexpr bool is_ascii_digit(int c) { return detail::has_class(c, detail::kDigit); }
constexpr bool is_ascii_hex_digit(int c) { return detail::has_class(c, detail::kHexDigit); }
constexpr bool is_ascii_alphanumeric(int c) { return is_ascii_alpha(c) || is_ascii_digit(c); }
constexpr bool is_forbidden_host_code_point(int c) { return detail::has_class(c, detail::kForbiddenHost); }
constexpr bool is_forbidden_domain_code_point(int c) {
  return detail::has_class(c, detail::kForbiddenDomain);
}
constexpr char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }
constexpr int hex_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// "UTF-8 percent-encode" of bytes that are already valid UTF-8, appended to `out`.
inline void percent_encode_append(std::string& out, std::string_view bytes, EncodeSet set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (in_encode_set(set, b)) {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    } else {
      out += ch;
    }
  }
}

inline void percent_encode_append(std::string& out, char ch, EncodeSet set) {
  percent_encode_append(out, std::string_view(&ch, 1), set);
}

}  // namespace tavolo::url
