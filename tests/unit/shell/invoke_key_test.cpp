// SPDX-License-Identifier: MIT
#include "shell/invoke_key.h"

#include <gtest/gtest.h>

#include "shell/builder.h"

namespace tavolo::shell {
namespace {

// Tests that an invoke key has 20 characters of the Z85 alphabet, since Z85 writes 4 bytes as 5
// characters and a draw gives 16, and that a failed draw yields no key.
TEST(InvokeKey, TwentyZ85CharactersThatDifferPerDraw) {
  const auto first = make_invoke_key();
  const auto second = make_invoke_key();
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(first->size(), 20u);
  EXPECT_EQ(first->find_first_not_of(
                "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#"),
            std::string::npos);
  EXPECT_NE(*first, *second);
}

TEST(InvokeKey, ARandomSourceFailureStopsTheBuilder) {
  const RandomSource broken = []() -> Result<std::array<uint8_t, 16>> {
    return fail("getrandom failed: EIO");
  };
  const auto key = make_invoke_key(broken);
  ASSERT_FALSE(key.has_value());
  EXPECT_EQ(key.error().message, "getrandom failed: EIO");
  // The builder takes the same source, so a failed draw must leave no builder rather than one with
  // a weak key.
  EXPECT_FALSE(Builder::with_shell_defaults(broken).has_value());
}

}  // namespace
}  // namespace tavolo::shell
