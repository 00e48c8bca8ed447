// SPDX-License-Identifier: MIT
#include "base/utf8.h"

namespace tavolo {
namespace {

// Repairs text in two passes over the same sequence check: the first looks for an ill-formed byte
// and returns the text as it is when there is none, the second copies the valid sequences and puts
// this character, U+FFFD, in place of the bad ones.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

// Needs at least one byte, since the lead is read unchecked. bad_length is written only when the
// result is 0.
size_t utf8_sequence_length(std::string_view bytes, size_t* bad_length) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (lead < 0x80) return 1;
  size_t needed = 0;
  // These bounds apply to the second byte alone. ED A0 80, a surrogate, fails there with a bad
  // length of 1.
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

std::string repair_utf8(std::string text, Utf8Repair repair) {
  // Most text is valid, and most of it ASCII: find the first ill-formed byte before copying.
  const std::string_view in = text;
  size_t i = 0;
  size_t bad = 0;
  while (i < in.size()) {
    if (static_cast<unsigned char>(in[i]) < 0x80) {
      ++i;
      continue;
    }
    const size_t length = utf8_sequence_length(in.substr(i), &bad);
    if (length == 0) break;
    i += length;
  }
  if (i == in.size()) return text;

  std::string out;
  out.reserve(text.size() + 8);
  out.append(in.substr(0, i));
  while (i < in.size()) {
    const size_t length = utf8_sequence_length(in.substr(i), &bad);
    if (length > 0) {
      out.append(in.substr(i, length));
      i += length;
    } else {
      out += kReplacement;
      // For E2 82 41, PerSubpart skips two bytes and writes one replacement before "A"; otherwise
      // E2 and 82 get one each.
      i += repair == Utf8Repair::PerSubpart ? bad : 1;
    }
  }
  return out;
}

}  // namespace tavolo
