// SPDX-License-Identifier: MIT
// Input clean-up ahead of the URL state machine; see input_text.h.
#include "url/input_text.h"

namespace tavolo::url {
namespace {

bool is_c0_control_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }
bool is_tab_or_newline(char c) { return c == '\t' || c == '\n' || c == '\r'; }
bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

// The Encoding Standard's UTF-8 decoder: one U+FFFD per maximal ill-formed subpart.
size_t utf8_sequence_length(std::string_view bytes, size_t* bad_length) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (lead < 0x80) return 1;
  size_t needed = 0;
  unsigned char lower = 0x80, upper = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 2;
    if (lead == 0xE0) lower = 0xA0;  // overlong
    if (lead == 0xED) upper = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 3;
    if (lead == 0xF0) lower = 0x90;  // overlong
    if (lead == 0xF4) upper = 0x8F;  // above U+10FFFF
  } else {
    *bad_length = 1;
    return 0;
  }
  for (size_t i = 1; i <= needed; ++i) {
    if (i >= bytes.size()) {
      *bad_length = i;
      return 0;
    }
    const auto b = static_cast<unsigned char>(bytes[i]);
    const bool ok = (i == 1) ? (b >= lower && b <= upper) : is_continuation(b);
    if (!ok) {
      *bad_length = i;
      return 0;
    }
  }
  return needed + 1;
}

std::string_view prepare_input(std::string_view input, std::string& storage) {
  while (!input.empty() && is_c0_control_or_space(input.front())) input.remove_prefix(1);
  while (!input.empty() && is_c0_control_or_space(input.back())) input.remove_suffix(1);

  // Fast scan: most input needs no copy at all.
  size_t i = 0;
  for (; i < input.size();) {
    const auto b = static_cast<unsigned char>(input[i]);
    if (is_tab_or_newline(input[i])) break;
    if (b < 0x80) {
      ++i;
      continue;
    }
    size_t bad = 0;
    const size_t length = utf8_sequence_length(input.substr(i), &bad);
    if (length == 0) break;
    i += length;
  }
  if (i == input.size()) return input;

  storage.clear();
  storage.reserve(input.size() + 8);
  storage.append(input.substr(0, i));
  while (i < input.size()) {
    const auto b = static_cast<unsigned char>(input[i]);
    if (is_tab_or_newline(input[i])) {
      ++i;
    } else if (b < 0x80) {
      storage += input[i++];
    } else {
      size_t bad = 0;
      const size_t length = utf8_sequence_length(input.substr(i), &bad);
      if (length == 0) {
        storage += kReplacement;
        i += bad;
      } else {
        storage.append(input.substr(i, length));
        i += length;
      }
    }
  }
  return storage;
}

}  // namespace tavolo::url
