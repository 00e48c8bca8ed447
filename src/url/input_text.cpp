// SPDX-License-Identifier: MIT
// Input clean-up ahead of the URL state machine; see input_text.h.
#include "url/input_text.h"

#include "base/utf8.h"

namespace tavolo::url {
namespace {

// Without the cast, a signed char would make bytes from 0x80 up negative, and trimming would eat
// UTF-8 text.
bool is_c0_control_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }
bool is_tab_or_newline(char c) { return c == '\t' || c == '\n' || c == '\r'; }

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

// The result owns nothing: it is good only while the buffer behind it, the caller's or `storage`,
// lives unchanged.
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

  // `input` must not view `storage`, whose old bytes are lost here.
  storage.clear();
  storage.reserve(input.size() + 8);
  // The scan stopped at the first byte to change: for "a\tb" i is 1, so "a" is copied whole and
  // the loop resumes at the tab, giving "ab".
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
        // Skips the whole ill-formed run behind one U+FFFD; `bad` must be at least 1 or the loop
        // never ends.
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
