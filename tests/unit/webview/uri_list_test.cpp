// SPDX-License-Identifier: MIT
// Dropped URI-list items become the paths reported to the shell.
#include <gtest/gtest.h>

#include "webview/uri_list.h"

namespace tavolo::webview {
namespace {

TEST(DroppedUriList, ItemBecomesPath) {
  struct Case {
    const char* uri;
    const char* path;
  };
  const Case cases[] = {
      {"file:///home/ana/notes.txt", "/home/ana/notes.txt"},
      {"file:///home/ana/meu%20arquivo.pdf", "/home/ana/meu arquivo.pdf"},
      {"file:///tmp/%C3%A1gua%25.txt", "/tmp/\xC3\xA1gua%.txt"},
      {"file://localhost/tmp/a%20b", "/tmp/a b"},
      // Other schemes stay, only decoded.
      {"https://tavolo.com.br/a%20b", "https://tavolo.com.br/a b"},
      {"smb://server/share/x", "smb://server/share/x"},
      // A broken escape is kept as it came rather than dropped.
      {"file:///tmp/100%zz", "/tmp/100%zz"},
      {"file:///tmp/nul%00name", "/tmp/nul%00name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(dropped_item_path(c.uri), c.path);
  }
}

TEST(DroppedUriList, KeepsOrder) {
  EXPECT_EQ(dropped_paths({"file:///b%20b", "file:///a"}), (std::vector<std::string>{"/b b", "/a"}));
}

}  // namespace
}  // namespace tavolo::webview
