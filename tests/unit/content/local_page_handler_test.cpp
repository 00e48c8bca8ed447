// SPDX-License-Identifier: MIT
// The local page server: which file answers which address, the headers in order, the
// content type, and the page policy with the script's hash.
#include "content/local_page_handler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "asset_fixture.h"

namespace tavolo::content {
namespace {

using testing::AssetFixture;
using testing::compressed;

// Keeps order and repeats, so comparing the result checks the order in which headers are sent and
// catches an unexpected extra one.
std::vector<std::string> header_names(const PageResponse& response) {
  std::vector<std::string> names;
  names.reserve(response.headers.size());
  for (const auto& [name, value] : response.headers) names.push_back(name);
  return names;
}

// Returns the first value whose name matches exactly, case included. An absent header gives
// nullopt, which differs from a header with an empty value.
std::optional<std::string> header(const PageResponse& response, std::string_view name) {
  for (const auto& [key, value] : response.headers) {
    if (key == name) return value;
  }
  return std::nullopt;
}

// Directive name -> sources, from the header text.
std::map<std::string, std::vector<std::string>> directives_of(const std::string& policy) {
  std::map<std::string, std::vector<std::string>> directives;
  size_t start = 0;
  // A missing ";" gives npos, which min clamps to the text's length; start then moves one past the
  // end and stops the loop. For "a b;c", of length 5, the pieces are [0,3) and [4,5), then start
  // is 6. A trailing ";" yields one more, empty piece, dropped below.
  while (start <= policy.size()) {
    const size_t end = std::min(policy.find(';', start), policy.size());
    std::vector<std::string> items;
    std::string piece = policy.substr(start, end - start);
    size_t at = 0;
    while (at < piece.size()) {
      const size_t space = std::min(piece.find(' ', at), piece.size());
      // Skips the empty item between two adjacent spaces.
      if (space > at) items.push_back(piece.substr(at, space - at));
      at = space + 1;
    }
    if (!items.empty()) {
      // The map would silently keep one of two equal directives, so a repeat has to be reported
      // before the assignment.
      EXPECT_FALSE(directives.contains(items[0])) << "directive written twice: " << items[0];
      directives[items[0]] = std::vector<std::string>(items.begin() + 1, items.end());
    }
    start = end + 1;
  }
  return directives;
}

// Loads a fresh record and the two source files for each test. Handlers are built over context_,
// which the fixture keeps alive for the whole test body.
class BuiltinPages : public ::testing::Test {
 protected:
  void SetUp() override {
    auto built = build_app_context();
    // A fatal failure in SetUp keeps the test body from running, so no test sees a half-filled
    // record.
    ASSERT_TRUE(built.has_value()) << built.error().message;
    context_ = std::move(*built);
    page_ = testing::read_source_file("dist/index.html");
    script_ = testing::read_source_file("dist/offline.js");
  }
  AppContext context_;
  std::string page_;
  std::string script_;
};

TEST_F(BuiltinPages, EveryAddressGetsThePageOrTheScript) {
  enum class Served { Page, Script };
  struct Case {
    const char* address;
    Served served;
  };
  // A Page row passes whether index.html was found directly or as the fallback, since both give
  // the same body; the LocalPageFallback tests tell these apart with different bodies. The Script
  // rows show what is removed before the lookup: the query, the fragment and one trailing slash.
  // "%2e" decodes to ".", so "offline%2ejs" finds offline.js.
  const Case cases[] = {
      {"tavolo://localhost/index.html", Served::Page},
      {"tavolo://localhost/", Served::Page},
      {"tavolo://localhost", Served::Page},
      {"tavolo://localhost/index", Served::Page},  // through the ".html" candidate
      {"tavolo://localhost/index.html?retry=1#top", Served::Page},
      {"tavolo://localhost/index.html#a?b", Served::Page},
      {"tavolo://localhost//index.html", Served::Page},  // one "/" dropped, the rest is a key
      {"tavolo://localhost/missing.png", Served::Page},  // a missing image is not an error
      {"tavolo://localhost/missing.js", Served::Page},
      {"tavolo://localhost/offline", Served::Page},  // no ".js" candidate
      {"tavolo://other/offline.js", Served::Page},   // another host: the path is empty
      {"https://tavolo.com.br/offline.js", Served::Page},
      {"tavolo://localhost/%zzoffline.js", Served::Page},  // a bad escape stays literal
      {"tavolo://localhost/offline.js", Served::Script},
      {"tavolo://localhost/offline.js/", Served::Script},  // one trailing "/" removed
      {"tavolo://localhost/offline.js?v=2", Served::Script},
      {"tavolo://localhost/offline.js#x/y", Served::Script},
      {"tavolo://localhost/offline%2ejs", Served::Script},
  };
  // Computed from the source file, so the policy must carry the hash of the same bytes that are
  // served as the script.
  const std::string hash = testing::sha256_source(script_);
  ASSERT_EQ(hash.size(), 53u);
  const LocalPageHandler handler(context_, "tavolo://localhost");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    const PageResponse response = handler.respond(c.address);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), "tavolo://localhost");
    if (c.served == Served::Script) {
      EXPECT_EQ(response.body, script_);
      EXPECT_EQ(response.content_type, "text/javascript");
      // Exactly these two headers, so a script answer carries no policy.
      EXPECT_EQ(header_names(response),
                (std::vector<std::string>{"Access-Control-Allow-Origin", "Content-Type"}));
      EXPECT_EQ(header(response, "Content-Type"), "text/javascript");
      continue;
    }
    EXPECT_EQ(response.body, page_);
    EXPECT_EQ(response.content_type, "text/html");
    EXPECT_EQ(header(response, "Content-Type"), "text/html");
    // Fatal on a mismatch, because the next statement dereferences the policy header.
    ASSERT_EQ(header_names(response), (std::vector<std::string>{"Access-Control-Allow-Origin", "Content-Type",
                                                                "Content-Security-Policy"}));
    const auto directives = directives_of(*header(response, "Content-Security-Policy"));
    // Comparing maps ignores the order of directives, but the order of sources within one still
    // counts: 'self' comes before the hash.
    const std::map<std::string, std::vector<std::string>> expected = {
        {"default-src", {"'self'"}},
        {"style-src", {"'self'", "'unsafe-inline'"}},
        {"script-src", {"'self'", hash}},
    };
    EXPECT_EQ(directives, expected);
  }
}

// The address asked for and the origin given differ here, so the header can match only if it comes
// from the constructor's argument.
TEST_F(BuiltinPages, OriginIsTheWebViewsOwn) {
  const LocalPageHandler handler(context_, "https://tavolo.com.br");
  EXPECT_EQ(header(handler.respond("tavolo://localhost/offline.js"), "Access-Control-Allow-Origin"),
            "https://tavolo.com.br");
  EXPECT_EQ(handler.page_origin(), "https://tavolo.com.br");
}

// Damages streams in three ways and gives each file its own body, so the body shows which
// candidate answered.
TEST(LocalPageFallback, AnUnreadableFileGivesWayToTheNextCandidate) {
  std::vector<uint8_t> corrupt = testing::brotli("<p>first</p>");
  // Flips bits in the middle of the stream and leaves its length unchanged.
  corrupt[corrupt.size() / 2] ^= 0x5a;
  std::vector<uint8_t> truncated = testing::brotli("<p>cut short, long enough to need a few bytes</p>");
  truncated.resize(truncated.size() / 2);
  std::vector<uint8_t> trailing = testing::brotli("<p>with bytes after its end</p>");
  trailing.push_back(0);

  // "page" is corrupt, so page.html answers. For "doc" there is no exact file and doc.html is cut
  // short, so doc/index.html answers. "extra" has a byte after its stream and no other candidate,
  // so the request ends at the offline page.
  const AssetFixture fixture({{"/page", corrupt},
                              compressed("/page.html", "<p>second</p>"),
                              {"/doc.html", truncated},
                              compressed("/doc/index.html", "<p>doc index</p>"),
                              {"/extra", trailing},
                              compressed("/index.html", "<p>offline</p>")});
  struct Case {
    const char* address;
    const char* body;
  };
  const Case cases[] = {
      {"tavolo://localhost/page", "<p>second</p>"},
      {"tavolo://localhost/doc", "<p>doc index</p>"},
      {"tavolo://localhost/extra", "<p>offline</p>"},
  };
  const LocalPageHandler handler(fixture.context(), "tavolo://localhost");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    const PageResponse response = handler.respond(c.address);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, c.body);
    // A page reached through a fallback still needs its policy.
    EXPECT_TRUE(header(response, "Content-Security-Policy").has_value());
  }
}

// With index.html unreadable or absent the chain has nothing left to serve, so the answer is an
// error that names the requested path.
TEST(LocalPageFallback, NoUsableOfflinePageIsA500NamingTheFile) {
  std::vector<uint8_t> corrupt = testing::brotli("<p>offline</p>");
  corrupt.resize(3);
  const AssetFixture broken({{"/index.html", corrupt}});
  const AssetFixture empty({});
  struct Case {
    // Held by pointer because the fixture cannot be copied.
    const AssetFixture* fixture;
    const char* address;
    std::string body;
  };
  // An empty path, from the root or from another host, is reported as index.html. "a%20b/" is
  // reported after decoding and without its trailing slash. "%FF" decodes to a byte that is not
  // valid UTF-8, so the message shows the three-byte replacement character instead.
  const Case cases[] = {
      {&broken, "tavolo://localhost/", "asset not found: index.html"},
      {&broken, "tavolo://localhost/a%20b/", "asset not found: a b"},
      {&empty, "tavolo://localhost/x%FFy", "asset not found: x\xEF\xBF\xBDy"},  // repaired as UTF-8
      {&empty, "tavolo://elsewhere/page", "asset not found: index.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    const LocalPageHandler handler(c.fixture->context(), "tavolo://localhost");
    const PageResponse response = handler.respond(c.address);
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(response.body, c.body);
    EXPECT_EQ(response.content_type, "text/plain");
    // The order is part of the check: here Content-Type comes first, while in the 200 answers it
    // follows the origin header. No policy is sent with the error.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", "tavolo://localhost"}};
    EXPECT_EQ(response.headers, expected);
  }
}

// Runs one name through decoding, lookup, typing and body repair, and compares both the reported
// type and the header with the expected one.
TEST(LocalPageNames, DecodingRepairAndContentTypeFollowTheRequestedName) {
  const std::string png = testing::read_source_file("icons/32x32.png");
  // The keys hold decoded names. "%zz" is no valid escape, so that key contains the percent sign
  // itself, while "%2F" and "%2f" both reach "/a/b.js". The lone byte E9 makes bad.html invalid
  // UTF-8.
  const AssetFixture fixture(
      {compressed("/%zz.js", "let a;"), compressed("/a/b.js", "let b;"), compressed("/logo.png", png),
       compressed("/logo.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"),
       compressed("/style.css", "body { margin: 0 }"), compressed("/notes", "just words"),
       compressed("/bad.html", "caf\xE9 <b>ok</b>"),
       compressed("/index.html", "<!DOCTYPE html><p>offline</p>")});
  struct Case {
    const char* address;
    std::string body;
    const char* type;
  };
  // Repair must not reach binary files: a PNG starts with a byte that is invalid UTF-8, and its
  // body has to come back unchanged. In bad.html the one bad byte becomes the three bytes EF BF
  // BD. "bad" finds that file through the ".html" candidate.
  const Case cases[] = {
      {"tavolo://localhost/%zz.js", "let a;", "text/javascript"},
      {"tavolo://localhost/a%2Fb.js", "let b;", "text/javascript"},
      {"tavolo://localhost/a%2fb.js/", "let b;", "text/javascript"},
      {"tavolo://localhost/logo.png", png, "image/png"},  // sniffed
      {"tavolo://localhost/logo.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "image/svg+xml"},
      {"tavolo://localhost/style.css", "body { margin: 0 }", "text/css"},    // plain text: by extension
      {"tavolo://localhost/notes", "just words", "text/html"},               // no extension: the default
      {"tavolo://localhost/bad", "caf\xEF\xBF\xBD <b>ok</b>", "text/html"},  // served, repaired
      // The type comes from the name asked for: a missing style sheet gets the offline
      // page, which sniffs as HTML.
      {"tavolo://localhost/missing.css", "<!DOCTYPE html><p>offline</p>", "text/html"},
  };
  const LocalPageHandler handler(fixture.context(), "tavolo://localhost");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    const PageResponse response = handler.respond(c.address);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, c.body);
    EXPECT_EQ(response.content_type, c.type);
    EXPECT_EQ(header(response, "Content-Type"), c.type);
  }
}

// Checks both conditions for the policy header: the answer is HTML, and the record holds a policy.
TEST(LocalPagePolicy, OnlyHtmlAnswersCarryItAndOnlyWhenTheRecordHasOne) {
  AssetFixture fixture({compressed("/index.html", "<p>offline</p>"), compressed("/app.js", "1;")},
                       {"'sha256-abc'", "'sha256-def'"});
  const LocalPageHandler handler(fixture.context(), "tavolo://localhost");
  const auto page = handler.respond("tavolo://localhost/");
  const auto directives = directives_of(*header(page, "Content-Security-Policy"));
  // The fixture turns its texts into global script hashes, so both appear, in the order given,
  // after the 'self' already in the policy.
  EXPECT_EQ(directives.at("script-src"),
            (std::vector<std::string>{"'self'", "'sha256-abc'", "'sha256-def'"}));
  EXPECT_FALSE(header(handler.respond("tavolo://localhost/app.js"), "Content-Security-Policy"));

  AppContext without_policy = build_app_context().value();
  // Points the copied record at the fixture's table, so the request is answered with the same page
  // as above and the missing policy is the difference under test.
  without_policy.assets = &fixture.table();
  // Emptying the optional must drop the header altogether, not send it with an empty value.
  without_policy.content_security_policy.reset();
  const LocalPageHandler plain(without_policy, "tavolo://localhost");
  EXPECT_EQ(header_names(plain.respond("tavolo://localhost/")),
            (std::vector<std::string>{"Access-Control-Allow-Origin", "Content-Type"}));
}

}  // namespace
}  // namespace tavolo::content
