// SPDX-License-Identifier: MIT
// The `path` group's text operations, with POSIX semantics.
#include <gtest/gtest.h>

#include "shell/commands/posix_path.h"

namespace pp = tavolo::shell::commands::posix_path;

namespace {

TEST(PosixPath, Normalize) {
  // A ".." cancels the part before it, disappears at the root, and stays at the front of a
  // relative path. In "../a/../../b" the first ".." stays, the second cancels "a" and the third
  // stays too, giving "../../b". A trailing slash is kept.
  const std::pair<const char*, const char*> cases[] = {
      {"", "."},       {".", "."},           {"./", "./"},
      {"/", "/"},      {"//a//b/", "/a/b/"}, {"/a/./b/../c", "/a/c"},
      {"/../..", "/"}, {"a/../..", ".."},    {"../a/../../b", "../../b"},
      {"a/b/..", "a"}, {"a/..", "."},        {"/a/b/c/../../d/", "/a/d/"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(pp::normalize(in), out) << in;
}

TEST(PosixPath, JoinAndResolve) {
  using V = std::vector<std::string>;
  EXPECT_EQ(pp::join(V{}), ".");
  // The empty part is skipped and the rest is normalised as one path: "../c" cancels "b", leaving
  // "a/c".
  EXPECT_EQ(pp::join(V{"a", "", "b/", "../c"}), "a/c");
  EXPECT_EQ(pp::join(V{"/a", "/b"}), "/a/b");  // join never restarts at an absolute part
  EXPECT_EQ(pp::resolve(V{}, "/work"), "/work");
  EXPECT_EQ(pp::resolve(V{"a", "b/"}, "/work"), "/work/a/b");
  // The last absolute part wins, so "a" and the working directory are dropped, and "x/.." cancels
  // itself. Unlike normalize, resolve drops a trailing slash.
  EXPECT_EQ(pp::resolve(V{"a", "/etc", "x/.."}, "/work"), "/etc");
  EXPECT_EQ(pp::resolve(V{"../../../.."}, "/work/dir"), "/");
  EXPECT_EQ(pp::resolve(V{"", ""}, "/work/"), "/work");
}

TEST(PosixPath, PartsOfAPath) {
  struct Case {
    const char* path;
    const char* dirname;
    const char* basename;
    const char* extname;
  };
  // Trailing slashes are ignored, so "/home/u/dir/" ends in "dir". The extension starts at the
  // last dot of the basename, and a single leading dot starts none: ".bashrc" has no extension
  // while "index." has ".".
  const Case cases[] = {
      {"/home/u/file.tar.gz", "/home/u", "file.tar.gz", ".gz"},
      {"/home/u/dir/", "/home/u", "dir", ""},
      {"file", ".", "file", ""},
      {"/", "/", "", ""},
      {"", ".", "", ""},
      {"/a", "/", "a", ""},
      {".bashrc", ".", ".bashrc", ""},
      {"a/index.", "a", "index.", "."},
      {"a/..", "a", "..", "."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(pp::dirname(c.path), c.dirname);
    EXPECT_EQ(pp::basename(c.path), c.basename);
    EXPECT_EQ(pp::extname(c.path), c.extname);
  }
  EXPECT_TRUE(pp::is_absolute("/x"));
  EXPECT_FALSE(pp::is_absolute("x/"));
  EXPECT_FALSE(pp::is_absolute(""));
  EXPECT_EQ(pp::basename("/a/page.html", std::string_view(".html")), "page");
  EXPECT_EQ(pp::basename("/a/.html", std::string_view(".html")), ".html");  // never cut to nothing
  EXPECT_EQ(pp::basename("/a/page.html", std::string_view("x")), "page.html");
}

}  // namespace
