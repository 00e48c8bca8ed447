// SPDX-License-Identifier: MIT
#include "shell/z85.h"

#include <gtest/gtest.h>

#include <vector>

namespace tavolo::shell {
namespace {

// Compares z85_encode with fixed pairs: four bytes become five characters, empty input gives empty
// text, and three bytes, an incomplete group, give nullopt.
TEST(Z85, EncodesTheReferenceVectorAndRefusesPartialGroups) {
  struct Case {
    std::vector<uint8_t> bytes;
    std::optional<std::string> text;
  };
  // Four 0xFF bytes read as 4294967295, whose base-85 digits are 82, 23, 54, 12 and 0.
  const Case cases[] = {
      {{0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B}, "HelloWorld"},  // the vector of ZeroMQ RFC 32
      {{}, ""},
      {{0, 0, 0, 0}, "00000"},
      {{0xFF, 0xFF, 0xFF, 0xFF}, "%nSc0"},
      {{1, 2, 3}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes.size());
    EXPECT_EQ(z85_encode(c.bytes), c.text);
  }
}

}  // namespace
}  // namespace tavolo::shell
