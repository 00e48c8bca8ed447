// SPDX-License-Identifier: MIT
// Percent-decoding, lenient and strict, on the same inputs.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/percent_decoding.h"

namespace tavolo {
namespace {

using namespace std::string_literals;

TEST(PercentDecoding, LenientAndStrict) {
  struct Case {
    std::string input;
    std::string lenient;
    std::optional<std::string> strict;  // nullopt: the strict form has no result
  };
  const Case cases[] = {
      {"", "", ""},
      {"plain/text", "plain/text", "plain/text"},
      {"a%20b", "a b", "a b"},
      {"%41%62%7a%7A", "Abzz", "Abzz"},             // both cases of hex digit
      {"%C3%A1gua", "\xC3\xA1gua", "\xC3\xA1gua"},  // bytes, not code points
      {"%FF%fe", "\xFF\xFE", "\xFF\xFE"},           // invalid UTF-8 is still decoded
      {"%2525", "%25", "%25"},                      // decoded once
      {"a+b", "a+b", "a+b"},                        // '+' is not a space
      {"100%", "100%", std::nullopt},               // a lone "%" at the end
      {"%4", "%4", std::nullopt},                   // truncated escape
      {"x%4", "x%4", std::nullopt},
      {"%41%4", "A%4", std::nullopt},
      {"%zz%41", "%zzA", std::nullopt},  // not hexadecimal
      {"%g0", "%g0", std::nullopt},
      {"%0g", "%0g", std::nullopt},
      {"%%41", "%A", std::nullopt},                // the first "%" starts no escape
      {"nul%00name", "nul\0name"s, std::nullopt},  // decodes to the byte 0
      {"raw\0nul"s, "raw\0nul"s, "raw\0nul"s},     // a byte 0 as given is kept
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    EXPECT_EQ(percent_decode(c.input), c.lenient);
    EXPECT_EQ(percent_decode_strict(c.input), c.strict);
  }
}

}  // namespace
}  // namespace tavolo
