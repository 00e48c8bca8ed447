// SPDX-License-Identifier: MIT
// Reading bytes as UTF-8 the way the Encoding Standard's decoder does: a well-formed
// sequence is at most four bytes, never overlong, never a surrogate, never above U+10FFFF.
// U+0000 is a character like any other.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavolo {

// Length of the well-formed sequence at the start of `bytes` (not empty), or 0 when the
// sequence there is ill-formed; `*bad_length` is then the length of its maximal ill-formed
// subpart (the bytes a decoder replaces with one U+FFFD).
size_t utf8_sequence_length(std::string_view bytes, size_t* bad_length);

// How many U+FFFD stand for an ill-formed subpart.
enum class Utf8Repair {
  PerSubpart,  // one per maximal subpart, as the Encoding Standard's decoder
  PerByte,     // one per byte, as GLib's g_utf8_make_valid (which peers already receive)
};

// `text` itself when it is valid UTF-8; otherwise each ill-formed part replaced by U+FFFD.
std::string repair_utf8(std::string text, Utf8Repair repair);

}  // namespace tavolo
