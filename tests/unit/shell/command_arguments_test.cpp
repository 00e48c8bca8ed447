// SPDX-License-Identifier: MIT
// The argument readers the command groups share: only a JSON boolean is a switch.
#include <gtest/gtest.h>

#include <optional>

#include "shell/commands/command_table.h"

namespace tavolo::shell::commands {
namespace {

TEST(CommandArguments, BoolArgTakesOnlyJsonBooleans) {
  struct Case {
    const char* args;
    std::optional<bool> value;  // nullopt: refused
  };
  // Nothing is converted: 1, 0, "true" and null are refused like a missing member. Member names
  // are case-sensitive, so "Value" does not count, and a top-level array is refused with an
  // ordinary error.
  const Case cases[] = {
      {R"({"value": true})", true},
      {R"({"value": false, "other": 1})", false},
      {R"({"value": 1})", {}},
      {R"({"value": 0})", {}},
      {R"({"value": "true"})", {}},
      {R"({"value": null})", {}},
      {R"({"value": [true]})", {}},
      {R"({"Value": true})", {}},
      {R"({})", {}},
      {R"([true])", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const auto got = bool_arg(Json::parse(c.args), "value");
    if (c.value) {
      ASSERT_TRUE(got.has_value()) << got.error().message;
      EXPECT_EQ(*got, *c.value);
    } else {
      ASSERT_FALSE(got.has_value());
      // The same message covers a missing argument and one of the wrong type, and it names the
      // argument that was asked for.
      EXPECT_EQ(got.error().message, "argument 'value' must be true or false");
    }
  }
}

}  // namespace
}  // namespace tavolo::shell::commands
