// SPDX-License-Identifier: MIT
// Download file names: the split at the first dot, the data: rule, unusable names, " (n)"
// on collision, and names too long for the file system.
#include <glib.h>
#include <gtest/gtest.h>

#include <string>

#include "webview/download_naming.h"

namespace tavolo::webview {
namespace {

// Checks how a suggested name and its address become a file name; it is string work, and no file
// is made. Two tables run through download_name_for and with_counter and compare exact results,
// while the last test calls split_suggested_name itself and checks properties over many lengths,
// counters and limits. The helper here builds the long stems, and its count is in repeats of the
// text, not in bytes.
std::string repeat(std::string_view text, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += text;
  return out;
}

TEST(DownloadName, NameForAttempt) {
  struct Case {
    const char* suggested;
    const char* address;
    unsigned n;
    const char* expected;
  };
  // Counter 0 adds nothing; another goes in before the first dot, so ".bashrc", whose stem is
  // empty, gives a name that starts with a space. The data: rule needs the whole subtype followed
  // by a comma or its parameters: "plainer.txt" stays, and so does "plain,x.txt" from "data:,x",
  // an address that names no subtype.
  const Case cases[] = {
      {"report.pdf", "https://tavolo.com.br/r", 0, "report.pdf"},
      {"report.pdf", "https://tavolo.com.br/r", 2, "report (2).pdf"},
      {"archive.tar.gz", "https://tavolo.com.br/a", 1, "archive (1).tar.gz"},
      {"photo.final.jpg", "https://tavolo.com.br/p", 1, "photo (1).final.jpg"},
      {"README", "https://tavolo.com.br/readme", 1, "README (1)"},
      {".bashrc", "https://tavolo.com.br/", 1, " (1).bashrc"},
      // Names that cannot name a file.
      {"", "https://tavolo.com.br/", 0, "Unknown"},
      {"", "https://tavolo.com.br/", 1, "Unknown (1)"},
      {".", "https://tavolo.com.br/", 0, "Unknown"},
      {"..", "https://tavolo.com.br/", 0, "Unknown"},
      {"...", "https://tavolo.com.br/", 2, "Unknown (2)"},
      // data: addresses: a stem made of the media subtype and "," becomes "Unknown".
      {"plain,hello.txt", "data:text/plain,hello", 0, "Unknown.txt"},
      {"plain,hello", "data:text/plain,hello", 1, "Unknown (1)"},
      {"png;base64,iVBORw0.png", "data:image/png;base64,iVBORw0", 0, "Unknown.png"},
      {"notes.txt", "data:text/plain,hello", 0, "notes.txt"},
      {"plainer.txt", "data:text/plain,x", 0, "plainer.txt"},
      {"plain,hello.txt", "https://tavolo.com.br/plain,hello.txt", 0, "plain,hello.txt"},
      {"plain,x.txt", "data:,x", 0, "plain,x.txt"},
      // A suggested name never leaves the download directory.
      {"../../.bashrc", "https://tavolo.com.br/x", 0, ".._.._.bashrc"},
      {"/etc/passwd", "https://tavolo.com.br/x", 0, "_etc_passwd"},
      {"/", "https://tavolo.com.br/x", 0, "_"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.suggested) + " from " + c.address);
    const std::string name = download_name_for(c.suggested, c.address).with_counter(c.n);
    EXPECT_EQ(name, c.expected);
    // Separate from the exact match, so a table row that itself expected a slash would still fail.
    EXPECT_EQ(name.find('/'), std::string::npos);
  }
}

TEST(DownloadName, LongNamesAreCutToFit) {
  struct Case {
    const char* what;
    std::string suggested;
    unsigned n;
    std::string expected;
  };
  const std::string a300(300, 'a');
  // The limit is 255 bytes, not characters: ".txt" leaves 251 for the stem, " (1)" takes 4 more
  // and leaves 247, " (12)" takes 5 and leaves 246. Characters are dropped whole: 83 euro signs
  // are 249 bytes, and one more would make 252, past 251.
  const Case cases[] = {
      {"fits", std::string(251, 'a') + ".txt", 0, std::string(251, 'a') + ".txt"},
      {"fits without the counter only", std::string(251, 'a') + ".txt", 1,
       std::string(247, 'a') + " (1).txt"},
      {"ASCII", a300 + ".txt", 0, std::string(251, 'a') + ".txt"},
      {"ASCII, counter", a300 + ".txt", 12, std::string(246, 'a') + " (12).txt"},
      {"2-byte characters", repeat("ç", 150) + ".pdf", 0, repeat("ç", 125) + ".pdf"},
      {"3-byte characters", repeat("€", 100) + ".txt", 0, repeat("€", 83) + ".txt"},
      {"4-byte characters", repeat("😀", 70) + ".txt", 1, repeat("😀", 61) + " (1).txt"},
      {"long extension keeps its last part", "x." + a300 + ".pdf", 0, ("x." + a300).substr(0, 251) + ".pdf"},
      {"no short last part: no extension", "x." + a300, 0, ("x." + a300).substr(0, 255)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = download_name_for(c.suggested, "https://tavolo.com.br/x").with_counter(c.n);
    EXPECT_EQ(name, c.expected);
  }
  // The data: rule holds for an over-long stem too: the result is the short replacement, not the
  // stem cut at 251 bytes.
  EXPECT_EQ(download_name_for("plain," + a300 + ".txt", "data:text/plain,x").with_counter(0), "Unknown.txt");
}

// Whatever the length, the characters and the counter: at most the limit, still UTF-8, the
// extension kept, and the start of the suggested stem.
TEST(DownloadName, EveryCutNameFitsAndStaysUtf8) {
  for (const std::string_view unit : {"a", "ç", "€", "😀", "a€"}) {
    // Covers both uncut and cut names: 60 one-byte units fit under either limit, while 298
    // four-byte ones are 1192 bytes.
    for (size_t units = 60; units <= 300; units += 7) {
      const std::string stem = repeat(unit, units);
      const DownloadName name = split_suggested_name(stem + ".tar.gz");
      // The largest 32-bit counter costs 13 bytes with its space and brackets. With ".tar.gz" and
      // the limit of 143, that leaves 123 bytes for the stem, or 30 whole four-byte characters.
      for (const unsigned n : {0U, 1U, 99U, 4294967295U}) {
        for (const size_t limit : {kMaxFileNameBytes, size_t{143}}) {
          SCOPED_TRACE(std::string(unit) + " x " + std::to_string(units) + ", n " + std::to_string(n) +
                       ", limit " + std::to_string(limit));
          const std::string got = name.with_counter(n, limit);
          EXPECT_LE(got.size(), limit);
          EXPECT_TRUE(g_utf8_validate(got.data(), static_cast<gssize>(got.size()), nullptr));
          EXPECT_TRUE(got.ends_with((n ? " (" + std::to_string(n) + ")" : std::string()) + ".tar.gz"));
          // Takes what stands before the counter, or before the extension when there is none. No
          // unit contains either marker, so the first match is the real one.
          EXPECT_TRUE(stem.starts_with(got.substr(0, got.find(n ? " (" : ".tar.gz"))));
        }
      }
    }
  }
}

}  // namespace
}  // namespace tavolo::webview
