// SPDX-License-Identifier: MIT
// Content types: by the name's extension, and when the body's bytes decide instead.
#include "content/content_type.h"

#include <gtest/gtest.h>

#include "content/content_sniffing.h"

namespace tavolo::content {
namespace {

// How a name finds its row; the rows themselves are the table's, not repeated here.
TEST(ContentType, ExtensionOfAName) {
  struct Case {
    const char* name;
    const char* type;
  };
  const Case cases[] = {
      {"offline.js", "text/javascript"},
      {"a.JS", "text/html"},                     // case-sensitive
      {"a.png", "text/html"},                    // unknown: the default
      {"archive.tar.json", "application/json"},  // the last "." counts
      {"js", "text/javascript"},                 // a name without "." is its own extension
      {"css", "text/css"},
      {"README", "text/html"},
      {"dir.css/file", "text/html"},
      {"a.", "text/html"},
      {"", "text/html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(content_type_for_extension(c.name), c.type);
  }
}

TEST(ContentType, KnownSignaturesWinOverTheNameExceptForSvg) {
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89",
                        33);
  const std::string gzip("\x1f\x8b\x08\0\0\0\0\0\0\x03\x03\0\0\0\0\0\0\0\0\0", 20);
  const std::string html = "<!DOCTYPE html><html><head><title>x</title></head></html>";
  struct Case {
    const char* name;
    std::string body;
    const char* type;
  };
  const Case cases[] = {
      {"image.txt", png, "image/png"},
      {"data.bin", gzip, "application/gzip"},
      {"page.js", html, "text/html"},
      {"image.svg", html, "image/svg+xml"},                       // SVG names are never sniffed
      {"app.js", "// comment\nlet a = 1;\n", "text/javascript"},  // GIO says C source: ignored
      {"notes.css", "hello there", "text/css"},                   // plain text: by name
      {"empty.csv", "", "text/csv"},                              // nothing to sniff
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(content_type_for(c.name, c.body, std::nullopt), c.type);
  }
}

TEST(ContentType, ARecordedSniffIsUsedInsteadOfSniffingAgain) {
  EXPECT_EQ(content_type_for("x.js", "<!DOCTYPE html>", std::string_view("")), "text/javascript");
  EXPECT_EQ(content_type_for("x.js", "let a;", std::string_view("image/png")), "image/png");
  EXPECT_EQ(content_type_for("x.svg", "let a;", std::string_view("image/png")), "image/svg+xml");
}

}  // namespace
}  // namespace tavolo::content
