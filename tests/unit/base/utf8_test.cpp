// SPDX-License-Identifier: MIT
// UTF-8 repair: well-formed text untouched, each ill-formed part replaced by U+FFFD, one per
// maximal subpart or one per byte.
#include <gtest/gtest.h>

#include <string>

#include "base/utf8.h"

namespace tavolo {
namespace {

using namespace std::string_literals;

constexpr const char* R = "\xEF\xBF\xBD";  // U+FFFD

std::string times(int n, const std::string& s) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(Utf8Repair, WellFormedTextIsKept) {
  const std::string cases[] = {
      "",
      "ascii only",
      "nul\0inside"s,
      "\xC2\x80 \xDF\xBF",                       // two-byte bounds
      "\xE0\xA0\x80 \xED\x9F\xBF \xEE\x80\x80",  // around the surrogates
      "\xEF\xBF\xBF \xEF\xB7\x90",               // noncharacters are characters
      "\xF0\x90\x80\x80 \xF4\x8F\xBF\xBF",       // U+10000 and U+10FFFF
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(testing::PrintToString(text));
    EXPECT_EQ(repair_utf8(text, Utf8Repair::PerSubpart), text);
    EXPECT_EQ(repair_utf8(text, Utf8Repair::PerByte), text);
  }
}

TEST(Utf8Repair, IllFormedParts) {
  struct Case {
    const char* name;
    std::string input;
    std::string per_subpart;
    std::string per_byte;
  };
  const std::string r = R;
  const Case cases[] = {
      {"lone continuation", "a\x80z", "a"s + r + "z", "a"s + r + "z"},
      {"two continuations", "a\x80\xBFz", "a"s + times(2, r) + "z", "a"s + times(2, r) + "z"},
      {"lead never valid", "\xC0\xC1\xF5\xFF", times(4, r), times(4, r)},
      {"overlong slash", "\xC0\xAF", times(2, r), times(2, r)},
      {"overlong three bytes", "\xE0\x80\xAF", times(3, r), times(3, r)},
      {"overlong four bytes", "\xF0\x8F\xBF\xBF", times(4, r), times(4, r)},
      {"surrogate", "\xED\xA0\x80", times(3, r), times(3, r)},
      {"above U+10FFFF", "\xF4\x90\x80\x80", times(4, r), times(4, r)},
      // A truncated sequence is one maximal subpart, however many of its bytes came.
      {"truncated two of three", "\xE2\x82z", r + "z", times(2, r) + "z"},
      {"truncated three of four", "\xF0\x9F\x98z", r + "z", times(3, r) + "z"},
      {"truncated at the end", "ok\xF0\x9F\x98", "ok"s + r, "ok"s + times(3, r)},
      {"truncated lead only", "\xC3", r, r},
      {"truncated then a valid sequence", "\xE2\x82\xC3\xA9", r + "\xC3\xA9", times(2, r) + "\xC3\xA9"},
      {"nul after a truncated lead", "\xC3\0x"s, r + "\0x"s, r + "\0x"s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(repair_utf8(c.input, Utf8Repair::PerSubpart), c.per_subpart);
    EXPECT_EQ(repair_utf8(c.input, Utf8Repair::PerByte), c.per_byte);
  }
}

}  // namespace
}  // namespace tavolo
