// SPDX-License-Identifier: MIT
// Version texts, well-formed and not.
#include "content/semver.h"

#include <gtest/gtest.h>

namespace tavolo::content {
namespace {

// Runs version texts through parse_semver() and checks both outcomes: a SemVer equal to the one in
// the row, or an error with a message. Accepted texts must also come back unchanged from
// to_string().
TEST(SemVer, ParsesWellFormedVersions) {
  struct Case {
    const char* text;
    // Three numbers, then the pre-release and build texts without their '-' and '+'.
    // "1.0.0-rc+build-1" gives "rc" and "build-1": after the '+', a dash is plain text.
    SemVer version;
  };
  const Case cases[] = {
      {"0.1.0", {0, 1, 0, "", ""}},
      {"1.2.3", {1, 2, 3, "", ""}},
      {"10.20.30", {10, 20, 30, "", ""}},
      {"1.0.0-alpha", {1, 0, 0, "alpha", ""}},
      {"1.0.0-alpha.1", {1, 0, 0, "alpha.1", ""}},
      {"1.0.0-0.3.7", {1, 0, 0, "0.3.7", ""}},
      {"1.0.0-x-y-z.--", {1, 0, 0, "x-y-z.--", ""}},
      {"1.0.0-0a.00a", {1, 0, 0, "0a.00a", ""}},  // alphanumeric identifiers may start with 0
      {"1.0.0+20130313144700", {1, 0, 0, "", "20130313144700"}},
      {"1.0.0+001.exp-sha", {1, 0, 0, "", "001.exp-sha"}},  // build identifiers may
      {"1.0.0-beta+exp.sha.5114f85", {1, 0, 0, "beta", "exp.sha.5114f85"}},
      {"1.0.0-rc+build-1", {1, 0, 0, "rc", "build-1"}},
      {"18446744073709551615.0.0", {18446744073709551615u, 0, 0, "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = parse_semver(c.text);
    // Stops the test before the lines below dereference a result that holds no version.
    ASSERT_TRUE(parsed.has_value()) << parsed.error().message;
    EXPECT_EQ(*parsed, c.version);
    EXPECT_EQ(parsed->to_string(), c.text);
  }
}

TEST(SemVer, RejectsMalformedVersions) {
  // Nothing is trimmed or skipped, neither spaces nor a leading "v". An all-digit pre-release
  // identifier may not start with 0, so "1.2.3-01" fails.
  const char* cases[] = {
      "",
      "1",
      "1.2",
      "1.2.3.4",
      "01.2.3",
      "1.02.3",
      "1.2.03",
      "v1.2.3",
      " 1.2.3",
      "1.2.3 ",
      "1..3",
      "1.2.",
      ".1.2",
      "1.2.3-",
      "1.2.3+",
      "1.2.3-a..b",
      "1.2.3-01",
      "1.2.3-a.01",
      "1.2.3-a_b",
      "1.2.3+a..b",
      "1.2.3+é",
      "1.2.3-+b",
      "-1.2.3",
      "1.-2.3",
      "1.2.3+a+b",
      "a.b.c",
      "1.2.x",
      "18446744073709551616.0.0",  // one past 64 bits
      "99999999999999999999999999.0.0",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    const auto parsed = parse_semver(text);
    EXPECT_FALSE(parsed.has_value());
    // The error exists only after a failed parse, so a wrongly accepted text must not reach it.
    if (!parsed) {
      EXPECT_NE(parsed.error().message.find("not a semantic version"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace tavolo::content
