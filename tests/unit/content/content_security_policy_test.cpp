// SPDX-License-Identifier: MIT
// Reading, extending and writing the page policy.
#include "content/content_security_policy.h"

#include <gtest/gtest.h>

namespace tavolo::content {
namespace {

// Permission callback that lets any directive be extended, so the cases using it test the merging
// alone.
const auto kAnyDirective = [](std::string_view) { return true; };

// Parses each text and writes it back, which shows the normal form: single spaces, "; " between
// directives, no trailing separator.
TEST(ContentSecurityPolicy, ReadsAndWritesDirectives) {
  struct Case {
    const char* text;
    const char* written;
  };
  // Empty pieces between semicolons vanish, as do tabs and newlines at the ends. In the repeated
  // script-src case the later sources "c d" replace "a", but the directive keeps its first
  // position, ahead of default-src. A directive without sources is written as its bare name.
  const Case cases[] = {
      {"default-src 'self'; style-src 'self' 'unsafe-inline'; script-src 'self'",
       "default-src 'self'; style-src 'self' 'unsafe-inline'; script-src 'self'"},
      {"  default-src   'self'  ;;  ; img-src data:  ", "default-src 'self'; img-src data:"},
      {"script-src a; default-src b; script-src c d", "script-src c d; default-src b"},  // later one wins
      {"upgrade-insecure-requests", "upgrade-insecure-requests"},
      {"\tdefault-src 'none'\n", "default-src 'none'"},
      {"", ""},
      {";;", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ContentSecurityPolicy::parse(c.text).to_string(), c.written);
  }
}

// Each hash goes to the directive of its kind, and a directive that gains hashes must also hold
// 'self'.
TEST(ContentSecurityPolicy, HashSourcesJoinTheirDirectiveAfterSelf) {
  const HashSource two_scripts_one_style[] = {{HashSource::Kind::Script, "'sha256-A'"},
                                              {HashSource::Kind::Style, "'sha256-S'"},
                                              {HashSource::Kind::Script, "'sha256-B'"}};
  const HashSource one_script[] = {{HashSource::Kind::Script, "'sha256-A'"}};
  struct Case {
    const char* text;
    std::span<const HashSource> sources;
    const char* written;
  };
  // An existing directive is extended in place; a missing one is appended at the end. In the
  // fourth case the list runs script, style, script, yet both script hashes land in one
  // script-src, in list order, with a single 'self'. A kind without hashes leaves its directive
  // alone: style-src 'unsafe-inline' gains nothing from a script hash.
  const Case cases[] = {
      {"default-src 'self'; script-src 'self'", one_script,
       "default-src 'self'; script-src 'self' 'sha256-A'"},
      {"script-src https://x 'self'", one_script, "script-src https://x 'self' 'sha256-A'"},  // 'self' once
      {"script-src https://x", one_script, "script-src https://x 'self' 'sha256-A'"},
      {"default-src 'self'", two_scripts_one_style,
       "default-src 'self'; script-src 'self' 'sha256-A' 'sha256-B'; style-src 'self' 'sha256-S'"},
      {"style-src 'unsafe-inline'", one_script, "style-src 'unsafe-inline'; script-src 'self' 'sha256-A'"},
      {"default-src 'self'", {}, "default-src 'self'"},  // nothing to add: no directive created
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto policy = ContentSecurityPolicy::parse(c.text);
    policy.add_hash_sources(c.sources, kAnyDirective);
    EXPECT_EQ(policy.to_string(), c.written);
  }
}

TEST(ContentSecurityPolicy, ARefusedDirectiveStaysAsWritten) {
  const HashSource sources[] = {{HashSource::Kind::Script, "'sha256-A'"},
                                {HashSource::Kind::Style, "'sha256-S'"}};
  auto policy = ContentSecurityPolicy::parse("script-src https://x; style-src https://y");
  policy.add_hash_sources(sources, [](std::string_view directive) { return directive != "script-src"; });
  EXPECT_EQ(policy.to_string(), "script-src https://x; style-src https://y 'self' 'sha256-S'");
}

}  // namespace
}  // namespace tavolo::content
